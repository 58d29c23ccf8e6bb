// SPDX-License-Identifier: MIT
// The files that carry the version, the release date, the copyright holder or
// the home page by hand, held to the values the programs are built with: the
// version of project(), the copyright of KivmergeVersion.h and the date of the
// Debian changelog, which also dates every file of the packages.
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "KivmergeVersion.h"

class TestRelease : public QObject {
    Q_OBJECT
private slots:
    void releaseDate();
    void agrees_data();
    void agrees();
};

namespace {

QString ReadSourceFile(const QString &aPath) {
    QFile File(QStringLiteral(KIVMERGE_SOURCE_DIR "/") + aPath);
    if (!File.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(File.readAll());
}

// The date of the newest entry of the Debian changelog, as YYYY-MM-DD.
QString ChangelogDate() {
    static const QRegularExpression Trailer(QStringLiteral("^ -- .+  (\\w{3}, .+)$"),
                                            QRegularExpression::MultilineOption);
    const QRegularExpressionMatch Match =
        Trailer.match(ReadSourceFile(QStringLiteral("packaging/debian/changelog.in")));
    return QDateTime::fromString(Match.captured(1), Qt::RFC2822Date)
        .toUTC()
        .date()
        .toString(Qt::ISODate);
}

// "2026 The Kivmerge developers" from "Copyright (C) 2026 The Kivmerge developers".
QString Copyright() {
    return QStringLiteral(KIVMERGE_VERSION_NOTICE)
        .section(u'\n', 0, 0)
        .remove(QRegularExpression(QStringLiteral("^Copyright \\(C\\) ")));
}

} // namespace

void TestRelease::releaseDate() {
    const QString Date = ChangelogDate();
    QVERIFY2(QDate::fromString(Date, Qt::ISODate).isValid(), qPrintable(Date));
}

void TestRelease::agrees_data() {
    QTest::addColumn<QString>("file");
    // The first match counts; its named groups (version, date, copyright,
    // holder, homepage) must equal the values the programs are built with.
    QTest::addColumn<QString>("pattern");

    const QString ManualPage =
        QStringLiteral("^\\.TH %1 1 (?<date>\\S+) \"Kivmerge (?<version>[^\"]+)\"");
    QTest::newRow("kivmerge.1") << "share/man/kivmerge.1" << ManualPage.arg("KIVMERGE");
    QTest::newRow("kivmerge-cli.1") << "share/man/kivmerge-cli.1" << ManualPage.arg("KIVMERGE-CLI");
    const QString MetaInfo =
        QStringLiteral("share/metainfo/io.github.kivmerge.Kivmerge.metainfo.xml");
    QTest::newRow("metainfo release")
        << MetaInfo << "<release version=\"(?<version>[^\"]+)\" date=\"(?<date>[^\"]+)\"";
    QTest::newRow("metainfo home page")
        << MetaInfo << "<url type=\"homepage\">(?<homepage>[^<]+)</url>";
    QTest::newRow("metainfo developer")
        << MetaInfo << "<developer_name>(?<holder>[^<]+)</developer_name>";
    QTest::newRow("CHANGELOG.md") << "CHANGELOG.md"
                                  << "^## (?<version>\\S+) — (?<date>\\S+)$";
    QTest::newRow("LICENSE") << "LICENSE"
                             << "^Copyright \\(c\\) (?<copyright>.+)$";
    QTest::newRow("Debian copyright") << "packaging/debian/copyright"
                                      << "^Copyright: (?<copyright>.+)$";
}

void TestRelease::agrees() {
    QFETCH(QString, file);
    QFETCH(QString, pattern);
    const QString Text = ReadSourceFile(file);
    QVERIFY2(!Text.isEmpty(), qPrintable(file));
    const QRegularExpressionMatch Match =
        QRegularExpression(pattern, QRegularExpression::MultilineOption).match(Text);
    QVERIFY2(Match.hasMatch(), qPrintable(pattern));

    const std::pair<QString, QString> Expected[] = {
        {QStringLiteral("version"), QStringLiteral(KIVMERGE_VERSION)},
        {QStringLiteral("date"), ChangelogDate()},
        {QStringLiteral("copyright"), Copyright()},
        {QStringLiteral("holder"), Copyright().section(u' ', 1)},
        {QStringLiteral("homepage"), QStringLiteral(KIVMERGE_HOMEPAGE)}};
    int Compared = 0;
    for (const auto &[Group, Value] : Expected) {
        if (!Match.regularExpression().namedCaptureGroups().contains(Group))
            continue;
        QCOMPARE(Match.captured(Group), Value);
        ++Compared;
    }
    QVERIFY(Compared > 0);
}

QTEST_APPLESS_MAIN(TestRelease)
#include "tst_release.moc"
