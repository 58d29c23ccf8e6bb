// SPDX-License-Identifier: MIT
// The programs' JSON documents checked against their published schemas, by
// Python's jsonschema, the checker a user of the schemas is likely to have.
#pragma once

#include <QString>
#include <QStringList>

namespace Fixture {

// Whether python3 with its jsonschema module is here to check documents.
bool CanCheckSchemas();
// Checks each document file against the schema file aSchema, and that none
// passes without its "version": the problems found, a line each; empty when
// there are none.
QString SchemaProblems(const QString &aSchema, const QStringList &aDocuments);

} // namespace Fixture
