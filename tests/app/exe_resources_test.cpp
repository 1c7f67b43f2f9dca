// What tuvra.exe carries, read back from the file as Windows reads it: the
// icon is the padlock drawing pixel for pixel, the version information
// that Explorer and Task Manager show names the program and gives the
// version its window caption gives, no image format plugin is linked in, the manifest
// asks for per-monitor DPI awareness and the common controls 6, and Qt's
// Russian catalogue is compiled in.

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <QtEndian>

#include <windows.h>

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

// A string of the version information, looked up as Explorer does: in the
// table its first Translation entry names; empty when there is none.
QString VersionString(const QByteArray& info, const QString& name)
{
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.constData(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                        &length) || length < sizeof(Translation))
        return {};
    const QString path = QStringLiteral("\\StringFileInfo\\%1%2\\%3")
                             .arg(translation->language, 4, 16, QLatin1Char('0'))
                             .arg(translation->codePage, 4, 16, QLatin1Char('0'))
                             .arg(name);
    void* value = nullptr;
    if (!VerQueryValueW(info.constData(), reinterpret_cast<const wchar_t*>(path.utf16()), &value, &length) ||
        length == 0)
        return {};
    return QString::fromWCharArray(static_cast<const wchar_t*>(value), length - 1);
}

// The version the window's caption gives ("Тувра v1.0." gives "1.0"), from
// the form description.
QString CaptionVersion()
{
    QFile form(QStringLiteral(TUVRA_RESOURCES_DIR "/Unit1.ui"));
    if (!form.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression caption(QStringLiteral("name=\"windowTitle\"><string>[^<]* v(\\d+\\.\\d+)\\.?</string>"));
    return caption.match(QString::fromUtf8(form.readAll())).captured(1);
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
        const QImage drawing = QImage(QStringLiteral(TUVRA_RESOURCES_DIR "/icons/padlock-transparent.xpm"), "XPM")
                                   .convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!drawing.isNull());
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

    // Explorer's Details and Task Manager read these: the strings of the
    // table the Translation entry names, and the version numbers. They name
    // the program and agree with the version its caption shows.
    void versionInformationNamesTheProgram()
    {
        ResourceFile exe;
        const QByteArray info = exe.Data(MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16)); // RT_VERSION
        QVERIFY(!info.isEmpty());
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        QVERIFY(VerQueryValueW(info.constData(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        QCOMPARE(fixed->dwSignature, DWORD(0xFEEF04BD));
        QCOMPARE(fixed->dwFileType, DWORD(VFT_APP));

        const QString shown = CaptionVersion();
        QVERIFY2(!shown.isEmpty(), "no version in the form's caption");
        const QString numbers = QStringLiteral("%1.%2").arg(HIWORD(fixed->dwFileVersionMS)).arg(LOWORD(fixed->dwFileVersionMS));
        QCOMPARE(numbers, shown);
        QCOMPARE(VersionString(info, QStringLiteral("FileVersion")), shown);
        QCOMPARE(VersionString(info, QStringLiteral("ProductVersion")), shown);
        // Task Manager lists the process by its description.
        QVERIFY2(VersionString(info, QStringLiteral("FileDescription")).startsWith(QStringLiteral("Тувра")),
                 qPrintable(VersionString(info, QStringLiteral("FileDescription"))));
        QCOMPARE(VersionString(info, QStringLiteral("ProductName")), QStringLiteral("Тувра"));
        QCOMPARE(VersionString(info, QStringLiteral("OriginalFilename")),
                 QFileInfo(QStringLiteral(TUVRA_PROGRAM)).fileName());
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
