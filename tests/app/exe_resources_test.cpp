// What tuvra.exe and tuvra-cli.exe carry, read back from the files as
// Windows reads them: the icon holds each size of the icon table, each the
// padlock drawing pixel for pixel; the version information that Explorer
// and Task Manager show names the program and gives the version the
// window's caption gives; the manifest asks for per-monitor DPI awareness
// and the common controls 6. Of tuvra.exe also: no image format plugin is
// linked in, and Qt's Russian catalogue is compiled in.

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <QtEndian>

#include <windows.h>

#include "ScaledIcon.h"

namespace {

// A program's file loaded for its resources only.
class ResourceFile {
public:
    explicit ResourceFile(const QString& program)
        : module_(LoadLibraryExW(reinterpret_cast<const wchar_t*>(program.utf16()), nullptr,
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

// The sizes the icon's directory (RT_GROUP_ICON) lists, in its order; 0
// stands for 256.
QList<int> DirectorySizes(const QByteArray& directory)
{
    QList<int> sizes;
    constexpr int header = 6, entry = 14;
    if (directory.size() < header)
        return sizes;
    const int count = qFromLittleEndian<quint16>(directory.constData() + 4);
    for (int i = 0; i < count && header + (i + 1) * entry <= directory.size(); ++i) {
        const int width = static_cast<unsigned char>(directory.at(header + i * entry));
        sizes.append(width == 0 ? 256 : width);
    }
    return sizes;
}

// The rows of the icon table that tuvra.ico holds, SIZE:DRAWING:SCALE.
QStringList IconRows()
{
    return QStringLiteral(TUVRA_ICO_IMAGES).split(u',');
}

void ProgramRows()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("tuvra") << QStringLiteral(TUVRA_PROGRAM);
    QTest::newRow("tuvra-cli") << QStringLiteral(TUVRA_CLI_PROGRAM);
}

} // namespace

class ExeResourcesTest : public QObject {
    Q_OBJECT

private slots:
    void iconHoldsEverySize_data() { ProgramRows(); }
    void iconHoldsEverySize()
    {
        QFETCH(QString, program);
        ResourceFile exe(program);
        QVERIFY2(exe.Module() != nullptr, qPrintable(QStringLiteral("LoadLibraryExW failed: %1").arg(GetLastError())));
        QList<int> wanted;
        for (const QString& row : IconRows())
            wanted.append(row.section(u':', 0, 0).toInt());
        QCOMPARE(DirectorySizes(exe.Data(L"IDI_ICON1", MAKEINTRESOURCEW(14))), wanted); // RT_GROUP_ICON
    }

    // Each size as Windows draws it from the file is the drawing at that
    // size: the table's scale, centred, nothing smoothed.
    void iconIsThePadlockAtEachSize_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("drawing");
        QTest::addColumn<int>("scale");
        for (const QString& program : {QStringLiteral(TUVRA_PROGRAM), QStringLiteral(TUVRA_CLI_PROGRAM)}) {
            for (const QString& row : IconRows()) {
                const QStringList parts = row.split(u':');
                QTest::addRow("%s %s", qPrintable(QFileInfo(program).baseName()), qPrintable(parts.at(0)))
                    << program << parts.at(0).toInt() << parts.at(1) << parts.at(2).toInt();
            }
        }
    }
    void iconIsThePadlockAtEachSize()
    {
        QFETCH(QString, program);
        QFETCH(int, size);
        QFETCH(QString, drawing);
        QFETCH(int, scale);
        ResourceFile exe(program);
        QVERIFY(exe.Module() != nullptr);
        const auto icon = static_cast<HICON>(LoadImageW(exe.Module(), L"IDI_ICON1", IMAGE_ICON, size, size, 0));
        QVERIFY2(icon != nullptr, qPrintable(QStringLiteral("no %1 x %1 icon IDI_ICON1").arg(size)));
        const QImage fromExe = QImage::fromHICON(icon).convertToFormat(QImage::Format_ARGB32);
        DestroyIcon(icon);
        std::string error;
        const QImage want = ScaledIcon(qPrintable(QStringLiteral(TUVRA_RESOURCES_DIR "/icons/%1.xpm").arg(drawing)),
                                       scale, size, error);
        QVERIFY2(!want.isNull(), error.c_str());
        QCOMPARE(fromExe.size(), want.size());
        for (int y = 0; y < want.height(); ++y) {
            for (int x = 0; x < want.width(); ++x) {
                const QRgb wanted = want.pixel(x, y), got = fromExe.pixel(x, y);
                if (qAlpha(wanted) == 0)
                    QVERIFY2(qAlpha(got) == 0, qPrintable(QStringLiteral("(%1, %2) is not transparent").arg(x).arg(y)));
                else
                    QVERIFY2(got == wanted, qPrintable(QStringLiteral("(%1, %2) is %3, not %4")
                                                           .arg(x).arg(y).arg(got, 8, 16).arg(wanted, 8, 16)));
            }
        }
    }

    // Explorer's Details and Task Manager read these: the strings of the
    // table the Translation entry names, and the version numbers. They name
    // the program and agree with the version its caption shows.
    void versionInformationNamesTheProgram_data() { ProgramRows(); }
    void versionInformationNamesTheProgram()
    {
        QFETCH(QString, program);
        ResourceFile exe(program);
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
        QCOMPARE(VersionString(info, QStringLiteral("OriginalFilename")), QFileInfo(program).fileName());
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

    void manifestAsksForDpiAwarenessAndCommonControls_data() { ProgramRows(); }
    void manifestAsksForDpiAwarenessAndCommonControls()
    {
        QFETCH(QString, program);
        ResourceFile exe(program);
        const QByteArray manifest = exe.Data(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
        QVERIFY(!manifest.isEmpty());
        QVERIFY(manifest.contains("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2"));
        QVERIFY(manifest.contains("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""));
    }
};

QTEST_APPLESS_MAIN(ExeResourcesTest)
#include "exe_resources_test.moc"
