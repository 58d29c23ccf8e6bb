// SPDX-License-Identifier: MIT
// One version and one date: the newest release of CHANGELOG.md ("## VERSION —
// DATE") is the version of project() that the programs are built with, and
// its date is the one the packages' files carry. The Debian changelog and the
// AppStream releases are made from CHANGELOG.md by the build; the manual
// pages' headers, the copyright files and the metadata's links are written
// by hand and held to the same values here, as are the sizes the metadata
// gives its screenshots.
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>
#include <QtEndian>

#include "KivmergeVersion.h"

class TestRelease : public QObject {
    Q_OBJECT
private slots:
    void newestRelease();
    void agrees_data();
    void agrees();
    void madeFromChangelog_data();
    void madeFromChangelog();
    void packagesDated();
    void screenshotSizes();
};

namespace {

const QString MetaInfoTemplate =
    QStringLiteral("share/metainfo/io.github.kivmerge.Kivmerge.metainfo.xml.in");

QString ReadFile(const QString &aPath) {
    QFile File(aPath);
    if (!File.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(File.readAll());
}

QString ReadSourceFile(const QString &aPath) {
    return ReadFile(QStringLiteral(KIVMERGE_SOURCE_DIR "/") + aPath);
}

struct TRelease {
    QString Version;
    QDate Date;
    // Its paragraphs and list items, each of which the made files keep as one.
    int Entries = 0;
};

// The first "## VERSION — YYYY-MM-DD" section of CHANGELOG.md.
TRelease NewestRelease() {
    static const QRegularExpression Heading(
        QStringLiteral("^## (\\S+) \u2014 (\\d{4}-\\d\\d-\\d\\d)$"));
    TRelease Release;
    bool InRelease = false;
    bool AfterBlank = true;
    const QStringList Lines = ReadSourceFile(QStringLiteral("CHANGELOG.md")).split(u'\n');
    for (const QString &Line : Lines) {
        if (Line.startsWith(QLatin1String("## "))) {
            if (InRelease)
                break;
            const QRegularExpressionMatch Match = Heading.match(Line);
            if (Match.hasMatch()) {
                InRelease = true;
                Release.Version = Match.captured(1);
                Release.Date = QDate::fromString(Match.captured(2), Qt::ISODate);
            }
        } else if (InRelease && Line.startsWith(QLatin1String("- "))) {
            ++Release.Entries;
        } else if (InRelease && AfterBlank && !Line.isEmpty() && !Line.startsWith(u' ')) {
            ++Release.Entries;
        }
        AfterBlank = Line.isEmpty();
    }
    return Release;
}

QDateTime ReleaseTime() {
    return QDateTime(NewestRelease().Date, QTime(0, 0), Qt::UTC);
}

// "2026 The Kivmerge developers" from "Copyright (C) 2026 The Kivmerge developers".
QString Copyright() {
    return QStringLiteral(KIVMERGE_VERSION_NOTICE)
        .section(u'\n', 0, 0)
        .remove(QRegularExpression(QStringLiteral("^Copyright \\(C\\) ")));
}

// The newest entry of a Debian changelog.
TRelease DebianEntry(const QString &aText, QDateTime &aTime) {
    static const QRegularExpression Entry(
        QStringLiteral("\\A\\S+ \\((\\S+)\\) unstable; urgency=medium\\n(.*?)^ -- [^\\n]+  ([^\\n]+)$"),
        QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch Match = Entry.match(aText);
    TRelease Release;
    if (!Match.hasMatch())
        return Release;
    Release.Version = Match.captured(1);
    Release.Entries = int(Match.captured(2).count(
        QRegularExpression(QStringLiteral("^  \\* "), QRegularExpression::MultilineOption)));
    aTime = QDateTime::fromString(Match.captured(3), Qt::RFC2822Date).toUTC();
    Release.Date = aTime.date();
    return Release;
}

// The first <release> of AppStream metadata.
TRelease AppStreamRelease(const QString &aText, QDateTime &aTime) {
    QXmlStreamReader Reader(aText);
    TRelease Release;
    while (!Reader.atEnd() && !(Reader.isEndElement() && Reader.name() == u"release")) {
        if (Reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (Reader.name() == u"release" && Release.Version.isEmpty()) {
            Release.Version = Reader.attributes().value(QLatin1String("version")).toString();
            Release.Date = QDate::fromString(
                Reader.attributes().value(QLatin1String("date")).toString(), Qt::ISODate);
        } else if (!Release.Version.isEmpty() &&
                   (Reader.name() == u"p" || Reader.name() == u"li")) {
            ++Release.Entries;
        }
    }
    if (Reader.hasError())
        return {};
    aTime = QDateTime(Release.Date, QTime(0, 0), Qt::UTC);
    return Release;
}

// The width and height in a PNG file's header, or (-1, -1).
QSize PngSize(const QString &aPath) {
    QFile File(aPath);
    if (!File.open(QIODevice::ReadOnly))
        return {-1, -1};
    const QByteArray Header = File.read(24);
    if (Header.size() < 24 || !Header.startsWith("\x89PNG\r\n\x1a\n") ||
        Header.mid(12, 4) != "IHDR")
        return {-1, -1};
    return {int(qFromBigEndian<quint32>(Header.constData() + 16)),
            int(qFromBigEndian<quint32>(Header.constData() + 20))};
}

} // namespace

void TestRelease::newestRelease() {
    const TRelease Release = NewestRelease();
    QCOMPARE(Release.Version, QStringLiteral(KIVMERGE_VERSION));
    QVERIFY2(Release.Date.isValid(), "CHANGELOG.md: no '## VERSION \u2014 YYYY-MM-DD'");
    QVERIFY(Release.Entries > 0);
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
    QTest::newRow("metainfo home page")
        << MetaInfoTemplate << "<url type=\"homepage\">(?<homepage>[^<]+)</url>";
    QTest::newRow("metainfo developer")
        << MetaInfoTemplate << "<developer_name>(?<holder>[^<]+)</developer_name>";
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
        {QStringLiteral("date"), NewestRelease().Date.toString(Qt::ISODate)},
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

void TestRelease::madeFromChangelog_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("debian");
#ifdef KIVMERGE_MADE_CHANGELOG
    QTest::newRow("Debian changelog") << QStringLiteral(KIVMERGE_MADE_CHANGELOG) << true;
#endif
#ifdef KIVMERGE_MADE_METAINFO
    QTest::newRow("AppStream releases") << QStringLiteral(KIVMERGE_MADE_METAINFO) << false;
#endif
#if !defined(KIVMERGE_MADE_CHANGELOG) && !defined(KIVMERGE_MADE_METAINFO)
    QSKIP("This build makes no Debian changelog and no AppStream metadata");
#endif
}

// What the build made from CHANGELOG.md: the newest release, dated at
// midnight UTC, with every paragraph and item of it.
void TestRelease::madeFromChangelog() {
    QFETCH(QString, path);
    QFETCH(bool, debian);
    const QString Text = ReadFile(path);
    QVERIFY2(!Text.isEmpty(), qPrintable(path));
    QDateTime Time;
    const TRelease Made = debian ? DebianEntry(Text, Time) : AppStreamRelease(Text, Time);
    const TRelease Release = NewestRelease();
    QCOMPARE(Made.Version, Release.Version);
    QCOMPARE(Time, ReleaseTime());
    QCOMPARE(Made.Entries, Release.Entries);
}

// The date cpack gives every file of the packages (SOURCE_DATE_EPOCH).
void TestRelease::packagesDated() {
    const QRegularExpressionMatch Match =
        QRegularExpression(QStringLiteral("^set\\(CPACK_KIVMERGE_SOURCE_DATE_EPOCH \"(\\d+)\"\\)$"),
                           QRegularExpression::MultilineOption)
            .match(ReadFile(QStringLiteral(KIVMERGE_CPACK_CONFIG)));
    QVERIFY2(Match.hasMatch(), KIVMERGE_CPACK_CONFIG);
    QCOMPARE(QDateTime::fromSecsSinceEpoch(Match.captured(1).toLongLong(), Qt::UTC), ReleaseTime());
}

// Each screenshot of the metadata is a file of share/screenshots, at the
// address where the home page's repository serves it, of the size given.
void TestRelease::screenshotSizes() {
    const QString Served = QStringLiteral(KIVMERGE_HOMEPAGE)
                               .replace(QLatin1String("https://github.com/"),
                                        QLatin1String("https://raw.githubusercontent.com/")) +
                           QStringLiteral("/main/");
    QXmlStreamReader Reader(ReadSourceFile(MetaInfoTemplate));
    int Screenshots = 0;
    while (!Reader.atEnd()) {
        if (Reader.readNext() != QXmlStreamReader::StartElement || Reader.name() != u"image")
            continue;
        const QSize Given(Reader.attributes().value(QLatin1String("width")).toInt(),
                          Reader.attributes().value(QLatin1String("height")).toInt());
        const QString Address = Reader.readElementText();
        QVERIFY2(Address.startsWith(Served), qPrintable(Address));
        const QString File = Address.mid(Served.size());
        QVERIFY2(File.startsWith(QLatin1String("share/screenshots/")), qPrintable(File));
        const QSize Actual = PngSize(QStringLiteral(KIVMERGE_SOURCE_DIR "/") + File);
        if (Actual != Given)
            QFAIL(qPrintable(QStringLiteral("%1: %2 x %3 in the metadata, %4 x %5 in the file")
                                 .arg(File)
                                 .arg(Given.width())
                                 .arg(Given.height())
                                 .arg(Actual.width())
                                 .arg(Actual.height())));
        ++Screenshots;
    }
    QVERIFY(!Reader.hasError());
    QVERIFY(Screenshots > 0);
}

QTEST_APPLESS_MAIN(TestRelease)
#include "tst_release.moc"
