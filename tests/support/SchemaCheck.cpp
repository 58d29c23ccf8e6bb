// SPDX-License-Identifier: MIT
#include "SchemaCheck.h"

#include <QProcess>

namespace Fixture {

// Runs python3 as a child process, either to probe for jsonschema or to validate documents with an
// inline script, whose exit code decides whether its output is returned as problems.
bool CanCheckSchemas() {
    QProcess Check;
    Check.start(QStringLiteral("python3"),
                {QStringLiteral("-c"), QStringLiteral("import jsonschema")});
    // False also when python3 cannot start; a failed import exits with code 1.
    return Check.waitForFinished(-1) && Check.exitStatus() == QProcess::NormalExit &&
           Check.exitCode() == 0;
}

QString SchemaProblems(const QString &aSchema, const QStringList &aDocuments) {
    // Under -c, argv[1] is the schema and the rest are documents. Each is validated again without
    // its version, and passing then counts as a problem.
    const QString Script = QStringLiteral(R"(
import json, sys, jsonschema
with open(sys.argv[1], encoding='utf-8') as f:
    schema = json.load(f)
Validator = jsonschema.validators.validator_for(schema)
Validator.check_schema(schema)
validator = Validator(schema)
bad = 0
for path in sys.argv[2:]:
    with open(path, 'rb') as f:
        document = json.loads(f.read().decode('utf-8'))
    for error in validator.iter_errors(document):
        print(path, error.message)
        bad += 1
    del document['version']
    if validator.is_valid(document):
        print(path, 'valid without its version')
        bad += 1
sys.exit(1 if bad else 0)
)");
    QProcess Python;
    // Python's tracebacks go to stderr; merged, they reach the returned text too.
    Python.setProcessChannelMode(QProcess::MergedChannels);
    Python.start(QStringLiteral("python3"),
                 QStringList{QStringLiteral("-c"), Script, aSchema} + aDocuments);
    if (!Python.waitForFinished(-1))
        return QStringLiteral("python3 did not finish");
    const QString Said = QString::fromUtf8(Python.readAll());
    // A silent failure still needs a non-empty result, since empty means no problems.
    if (Python.exitStatus() != QProcess::NormalExit || Python.exitCode() != 0)
        return Said.isEmpty() ? QStringLiteral("python3 failed") : Said;
    return QString();
}

} // namespace Fixture
