// SPDX-License-Identifier: MIT
// Stands in for kivmerge-cli.exe: reads its own version resource, manifest
// and icon, as Explorer and the loader see them.
#include <QByteArray>
#include <QString>

#include <cstdio>
#include <vector>

#include <windows.h>

namespace {

// Reads the manifest, the icon group and the version block of the running executable and turns
// them into one printed line and an exit code. main calls Resource twice and FileVersion once;
// what cannot be found comes back as an empty array or as a word in place of the number. The exit
// code is 0 when all three are there as expected, otherwise 1.
QByteArray Resource(LPCWSTR aName, LPCWSTR aType) {
    HRSRC Found = FindResourceW(nullptr, aName, aType);
    if (!Found)
        return {};
    // Resource memory belongs to the loaded module, so nothing is freed here; the array returned
    // is a copy.
    const void *Data = LockResource(LoadResource(nullptr, Found));
    return QByteArray(static_cast<const char *>(Data), SizeofResource(nullptr, Found));
}

QString FileVersion() {
    wchar_t Path[MAX_PATH];
    if (!GetModuleFileNameW(nullptr, Path, MAX_PATH))
        return QStringLiteral("unknown");
    DWORD Unused = 0;
    const DWORD Size = GetFileVersionInfoSizeW(Path, &Unused);
    std::vector<char> Data(Size);
    VS_FIXEDFILEINFO *Info = nullptr;
    UINT Length = 0;
    // Size is tested first, so that an empty buffer is not handed on.
    if (!Size || !GetFileVersionInfoW(Path, 0, Size, Data.data()) ||
        !VerQueryValueW(Data.data(), L"\\", reinterpret_cast<void **>(&Info), &Length))
        return QStringLiteral("missing");
    return QStringLiteral("%1.%2.%3.%4")
        .arg(HIWORD(Info->dwFileVersionMS))
        .arg(LOWORD(Info->dwFileVersionMS))
        .arg(HIWORD(Info->dwFileVersionLS))
        .arg(LOWORD(Info->dwFileVersionLS));
}

} // namespace

int main() {
    const QByteArray Manifest = Resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
    const bool ManifestOk = Manifest.contains("level=\"asInvoker\"") &&
                            Manifest.contains("Microsoft.Windows.Common-Controls") &&
                            Manifest.contains("version=\"6.0.0.0\"");
    const bool IconOk = !Resource(L"IDI_ICON1", RT_GROUP_ICON).isEmpty();
    const QString Version = FileVersion();
    std::printf("kivmerge-cli stand-in on Qt %s: version resource %s, manifest %s, icon %s\n",
                qVersion(), qPrintable(Version),
                ManifestOk ? "asInvoker with common controls 6" : "missing",
                IconOk ? "present" : "missing");
    return ManifestOk && IconOk && Version.count(QLatin1Char('.')) == 3 ? 0 : 1;
}
