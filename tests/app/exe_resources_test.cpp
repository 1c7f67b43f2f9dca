// What tuvra.exe carries, read back from the file as Windows reads it: the
// icon is the padlock drawing pixel for pixel, the version information
// names the program, no image format plugin is linked in, the manifest
// asks for per-monitor DPI awareness and the common controls 6, and Qt's
// Russian catalogue is compiled in.

#include <QFile>
#include <QImage>
#include <QTest>
#include <QtEndian>

#include <optional>

#include <windows.h>

#include "Pictures.h"

namespace {

// The program's file loaded for its resources only.
class ResourceFile {
public:
    ResourceFile()
        : module_(LoadLibraryExW(reinterpret_cast<const wchar_t*>(QStringLiteral(TUVRA_PROGRAM).utf16()), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~ResourceFile()
    {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }
    ResourceFile(const ResourceFile&) = delete;
    ResourceFile& operator=(const ResourceFile&) = delete;

    HMODULE Module() const { return module_; }

    QByteArray Data(const wchar_t* name, const wchar_t* type) const
    {
        const HRSRC found = FindResourceW(module_, name, type);
        const HGLOBAL loaded = found != nullptr ? LoadResource(module_, found) : nullptr;
        if (loaded == nullptr)
            return {};
        return QByteArray(static_cast<const char*>(LockResource(loaded)), SizeofResource(module_, found));
    }

private:
    HMODULE module_;
};

QString VersionString(const QByteArray& info, const wchar_t* name)
{
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\041904B0\\") + name;
    if (!VerQueryValueW(info.constData(), path.c_str(), &value, &length) || length == 0)
        return {};
    return QString::fromWCharArray(static_cast<const wchar_t*>(value), length - 1);
}

} // namespace

class ExeResourcesTest : public QObject {
    Q_OBJECT

private slots:
    void iconIsThePadlock()
    {
        ResourceFile exe;
        QVERIFY2(exe.Module() != nullptr, qPrintable(QStringLiteral("LoadLibraryExW failed: %1").arg(GetLastError())));
        const auto icon = static_cast<HICON>(LoadImageW(exe.Module(), L"IDI_ICON1", IMAGE_ICON, 32, 32, 0));
        QVERIFY2(icon != nullptr, "no 32 x 32 icon IDI_ICON1");
        const QImage fromExe = QImage::fromHICON(icon).convertToFormat(QImage::Format_ARGB32);
        DestroyIcon(icon);
        const std::optional<XpmPixels> pixels = ReadXpmFile(TUVRA_RESOURCES_DIR "/icons/padlock-transparent.xpm");
        QVERIFY(pixels.has_value());
        const QImage drawing = XpmImage(*pixels).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(fromExe.size(), drawing.size());
        for (int y = 0; y < drawing.height(); ++y) {
            for (int x = 0; x < drawing.width(); ++x) {
                const QRgb want = drawing.pixel(x, y), got = fromExe.pixel(x, y);
                if (qAlpha(want) == 0)
                    QVERIFY2(qAlpha(got) == 0, qPrintable(QStringLiteral("(%1, %2) is not transparent").arg(x).arg(y)));
                else
                    QVERIFY2(got == want, qPrintable(QStringLiteral("(%1, %2) is %3, not %4")
                                                         .arg(x).arg(y).arg(got, 8, 16).arg(want, 8, 16)));
            }
        }
    }

    void versionInformationNamesTheProgram()
    {
        ResourceFile exe;
        const QByteArray info = exe.Data(MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16)); // RT_VERSION
        QVERIFY(!info.isEmpty());
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        QVERIFY(VerQueryValueW(info.constData(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        QCOMPARE(fixed->dwSignature, DWORD(0xFEEF04BD));
        QCOMPARE(fixed->dwFileVersionMS, DWORD(0x00010000)); // 1.0
        QCOMPARE(fixed->dwFileType, DWORD(VFT_APP));
        QCOMPARE(VersionString(info, L"ProductName"), QStringLiteral("Тувра"));
        QCOMPARE(VersionString(info, L"OriginalFilename"), QStringLiteral("tuvra.exe"));
        QCOMPARE(VersionString(info, L"CompanyName"), QStringLiteral("Quibrel_lab"));
        QCOMPARE(VersionString(info, L"FileVersion"), QStringLiteral("1.0"));
    }

    // Each plugin linked in carries its class name in its metadata. The
    // pictures are compiled in, so no image format plugin is needed; the
    // windows platform plugin shows that the names can be found at all.
    void noImageFormatPluginIsLinkedIn()
    {
        QFile file(QStringLiteral(TUVRA_PROGRAM));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray exe = file.readAll();
        QVERIFY(exe.contains("QWindowsIntegrationPlugin"));
        for (const char* plugin : {"QICOPlugin", "QJpegPlugin", "QGifPlugin", "QSvgPlugin"})
            QVERIFY2(!exe.contains(plugin), plugin);
    }

    // rcc stores a compressed file as its length, then qCompress's form: the
    // length unpacked and the zlib stream. Found by the catalogue's own length.
    void russianCatalogueIsCompiledIn()
    {
        QFile source(QStringLiteral(TUVRA_QT_CATALOGUE));
        QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(source.fileName()));
        const QByteArray catalogue = source.readAll();
        QFile file(QStringLiteral(TUVRA_PROGRAM));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray exe = file.readAll();
        const quint32 unpacked = qToBigEndian(quint32(catalogue.size()));
        const QByteArray start = QByteArray(reinterpret_cast<const char*>(&unpacked), 4) + '\x78';
        bool found = false;
        for (qsizetype at = exe.indexOf(start); at >= 4 && !found; at = exe.indexOf(start, at + 1)) {
            const quint32 stored = qFromBigEndian<quint32>(exe.constData() + at - 4);
            if (stored <= quint32(exe.size() - at))
                found = qUncompress(exe.mid(at, stored)) == catalogue;
        }
        QVERIFY2(found, "no copy of " TUVRA_QT_CATALOGUE " in the program");
    }

    void manifestAsksForDpiAwarenessAndCommonControls()
    {
        ResourceFile exe;
        const QByteArray manifest = exe.Data(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
        QVERIFY(!manifest.isEmpty());
        QVERIFY(manifest.contains("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2"));
        QVERIFY(manifest.contains("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""));
    }
};

QTEST_APPLESS_MAIN(ExeResourcesTest)
#include "exe_resources_test.moc"
