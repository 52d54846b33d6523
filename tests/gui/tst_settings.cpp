// Clinic settings and logo, skin choice and the item-text editor, driven
// through the main window's real panels on a real data folder.
#include "app/ClinicContacts.h"
#include "AppFixture.h"
#include "PictureFiles.h"
#include "gui/AppContext.h"
#include "app/gui/MainWindow.h"
#include "gui/Skins.h"
#include "gui/AppLook.h"
#include "base/Schema.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataFolder.h"
#include "app/Logo.h"
#include "base/DataFolder.h"
#include "WriteBarriers.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

#include <sys/stat.h>

using namespace talvex;
using talvex::test::must;
using talvex::test::ScriptedPrompts;
using talvex::test::TempDataFolder;

namespace {

// Expected notice texts, in order: details saved, logo saved, chosen file not a picture, item text
// saved; prompts are compared against them exactly.
const QString kSavedDetails = QStringLiteral("تغييرات با موفقيت ذخيره شد");
const QString kLogoSaved = QStringLiteral(" آرم ذخيره شد");
const QString kNotAPicture = QStringLiteral("فايل انتخاب شده تصوير نيست و آرم تغيير نكرد");
const QString kSaved = QStringLiteral("ذخيره شد");

// Returns empty bytes when the file cannot be opened, so a missing file compares as empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Stores a known settings row first so the window loads a fixed name, code term and logo flag "0";
// a failure aborts the whole run with qFatal.
struct Main : test::AppFixture {
    std::unique_ptr<MainWindow> w;

    Main()
    {
        ClinicSettings row;
        row.name = QStringLiteral("کلينيک نخست");
        row.subjectCodeTerm = QStringLiteral("کد آزمودني");
        row.logoFlag = QStringLiteral("0");
        if (!tmp.settings().save(row).has_value())
            qFatal("settings row");
        // Built only after the row is saved, so load() reads that row.
        w = std::make_unique<MainWindow>(ctx);
        w->load();
        w->show();
    }
    // A missing child stops the run at once instead of returning null.
    template <class T = QWidget> T* child(const char* name) const
    {
        T* c = w->findChild<T*>(QLatin1String(name));
        if (!c)
            qFatal("no child %s", name);
        return c;
    }
    void click(const char* name) { child<QPushButton>(name)->click(); }
    QLineEdit* box(const char* name) { return child<QLineEdit>(name); }
    // Reads the settings row back from the folder on each call, so a check sees what is stored
    // rather than what is shown.
    ClinicSettings stored() { return must(tmp.settings().load()); }
};

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setUpApplicationLook(); }

    // The block joins each non-empty line followed by CRLF, in order; all empty gives an empty
    // string, and a single space counts as non-empty.
    void contactBlock_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("block");
        QTest::newRow("all empty") << QStringList{"", "", "", "", "", ""} << QString();
        QTest::newRow("T2 and T6") << QStringList{"", "@tg", "", "", "", "021"} << QStringLiteral("@tg\r\n021\r\n");
        QTest::newRow("only T1") << QStringList{"a@b.ir", "", "", "", "", ""} << QStringLiteral("a@b.ir\r\n");
        QTest::newRow("all six in order") << QStringList{"1", "2", "3", "4", "5", "6"}
                                          << QStringLiteral("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n");
        QTest::newRow("a blank is not empty") << QStringList{" ", "", "", "", "", ""} << QStringLiteral(" \r\n");
    }
    void contactBlock()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, block);
        std::array<QString, 6> a;
        for (int i = 0; i < 6; ++i)
            a[i] = lines[i];
        QCOMPARE(ComposeClinicContacts(a), block);

        // The same through the window: save the details, the block follows.
        Main m;
        // Command9 opens the settings panel, Frame8, and Command67 opens the details panel,
        // Frame9.
        m.click("Command9");
        m.click("Command67");
        // Box order matches the contacts array: Text24 is entry 0 and Text28 entry 5.
        const char* boxes[] = {"Text24", "Text29", "Text2", "Text14", "Text27", "Text28"};
        for (int i = 0; i < 6; ++i)
            m.box(boxes[i])->setText(lines[i]);
        m.click("Command64");
        QCOMPARE(m.w->clinicContacts(), block);
        // The stored contacts keep all six entries as typed, empty ones included.
        QCOMPARE(m.stored().contacts, a);
    }

    // Saving stores the row, shows one notice, closes the details panel back to Frame8 and updates
    // Command4's caption from the new code term.
    void saveStoresTheRowAndSaysSo()
    {
        Main m;
        m.click("Command9");
        m.click("Command67");
        QVERIFY(m.child("Frame9")->isVisible());
        m.box("Text31")->setText(QStringLiteral("مرکز دوم"));
        m.box("Text30")->setText(QStringLiteral("تهران"));
        m.box("Text23")->setText(QStringLiteral("شماره پرونده"));
        m.click("Command64");
        QCOMPARE(m.stored().name, QStringLiteral("مرکز دوم"));
        QCOMPARE(m.stored().address, QStringLiteral("تهران"));
        QCOMPARE(m.stored().subjectCodeTerm, QStringLiteral("شماره پرونده"));
        QCOMPARE(m.prompts.texts(), QStringList{kSavedDetails});
        QVERIFY(!m.child("Frame9")->isVisible());
        QVERIFY(m.child("Frame8")->isVisible());
        // Command4's caption is a fixed prefix followed by the stored code term.
        QCOMPARE(m.child<QPushButton>("Command4")->text(), QStringLiteral("نمايش شماره پرونده"));
    }

    void failedSaveIsReported()
    {
        Main m;
        m.click("Command9");
        m.click("Command67");
        QSqlQuery q(m.tmp.dbs().settings->db());
        // The settings row lives in the Theme table of the settings database, so dropping it makes
        // the save fail.
        QVERIFY(q.exec(QStringLiteral("DROP TABLE \"Theme\"")));
        m.box("Text31")->setText(QStringLiteral("مرکز دوم"));
        m.click("Command64");
        QCOMPARE(m.prompts.shown.size(), 1);
        QCOMPARE(m.prompts.shown[0].kind, QStringLiteral("message"));
        // This save failure is titled with the Persian word, while a failed read uses "Error".
        QCOMPARE(m.prompts.shown[0].title, QStringLiteral("خطا"));
        QVERIFY(!m.prompts.texts().contains(kSavedDetails));
        QVERIFY(m.child("Frame9")->isVisible()); // the typed values are still there
        QCOMPARE(m.box("Text31")->text(), QStringLiteral("مرکز دوم"));
    }

    // The stored row cannot be read back: said so, not passed over.
    void failedReadIsReported_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("opening the details") << "Command67";
        QTest::newRow("cancelling them") << "Command7";
    }
    void failedReadIsReported()
    {
        QFETCH(QString, button);
        Main m;
        m.click("Command9");
        m.click("Command67");
        // A typed value first, so cancelling has something to restore.
        m.box("Text31")->setText(QStringLiteral("نام لغو شده"));
        QSqlQuery q(m.tmp.dbs().settings->db());
        QVERIFY(q.exec(QStringLiteral("DROP TABLE \"Theme\"")));
        // Cleared so only the read's report is counted.
        m.prompts.clear();
        m.click(button.toLatin1().constData());
        QCOMPARE(m.prompts.shown.size(), 1);
        QCOMPARE(m.prompts.shown[0].kind, QStringLiteral("message"));
        QCOMPARE(m.prompts.shown[0].title, QStringLiteral("Error"));
        QCOMPARE(m.prompts.shown[0].icon, Prompts::Icon::Critical);
    }

    // Cancelling restores boxes and captions from the stored row, and ticking Check1 saves the
    // whole stored row with only the flag changed.
    void cancelThenLogoFlagKeepsTheStoredRow()
    {
        Main m;
        m.click("Command9");
        m.click("Command67");
        m.box("Text31")->setText(QStringLiteral("نام لغو شده"));
        m.box("Text23")->setText(QStringLiteral("پرونده"));
        // The caption follows the typed term at once, before any save.
        QCOMPARE(m.child<QPushButton>("Command4")->text(), QStringLiteral("نمايش پرونده"));
        m.click("Command7");
        QVERIFY(!m.child("Frame9")->isVisible());
        // The boxes and the captions are back on the stored row.
        QCOMPARE(m.w->clinicName(), QStringLiteral("کلينيک نخست"));
        QCOMPARE(m.child<QLabel>("SkinLabel1")->text(), QStringLiteral("کلينيک نخست"));
        QCOMPARE(m.child<QPushButton>("Command4")->text(), QStringLiteral("نمايش کد آزمودني"));
        // The logo flag commits the whole row.
        auto* check1 = m.child<QCheckBox>("Check1");
        // Each click flips the flag between "1" and "0", stores it and changes the check box text,
        // with no notice.
        check1->click();
        QCOMPARE(check1->text(), QStringLiteral("آرم را نمايش مي دهد"));
        ClinicSettings s = m.stored();
        QCOMPARE(s.logoFlag, QStringLiteral("1"));
        QCOMPARE(s.name, QStringLiteral("کلينيک نخست"));
        QCOMPARE(s.subjectCodeTerm, QStringLiteral("کد آزمودني"));
        check1->click();
        QCOMPARE(check1->text(), QStringLiteral("آرم را نمايش نمي دهد"));
        QCOMPARE(m.stored().logoFlag, QStringLiteral("0"));
        QVERIFY(m.prompts.shown.isEmpty());
    }

    // Command69 closes the panels without saving, so reopening shows the stored address, empty in
    // the Main row.
    void reopeningShowsTheStoredValues()
    {
        Main m;
        m.click("Command9");
        m.click("Command67");
        m.box("Text30")->setText(QStringLiteral("نشاني نو"));
        m.click("Command69"); // closes the panels without saving
        m.click("Command9");
        m.click("Command67");
        QCOMPARE(m.box("Text30")->text(), QString());
    }

    void logoChoice()
    {
        Main m;
        const QString logoFile = m.tmp.path(schema::LogoFile);
        const QString dir = m.tmp.path(QStringLiteral("in"));
        QDir().mkpath(dir);
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(QColor(10, 120, 200));
        QVERIFY(img.save(dir + QStringLiteral("/logo.jpg"), "JPEG"));

        // A JPEG is stored as a bitmap under the name talvex.jpg and shown.
        m.prompts.files.enqueue(dir + QStringLiteral("/logo.jpg"));
        m.click("Command9");
        m.click("Command65");
        QCOMPARE(m.prompts.shown.last().text, kLogoSaved);
        QCOMPARE(m.prompts.shown.last().title, QStringLiteral("توجه"));
        QCOMPARE(m.prompts.shown.last().icon, Prompts::Icon::Information);
        const QByteArray stored = readAll(logoFile);
        // Stored as BMP whatever the chosen format: the file starts with the "BM" signature.
        QVERIFY(stored.startsWith("BM"));
        QCOMPARE(m.w->logoPicture().size(), QSize(64, 48));
        QVERIFY(m.child("Frame8")->isVisible());

        // A file that is not a picture is refused; file and picture stay.
        QFile bad(dir + QStringLiteral("/notes.jpg"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("this is not a picture");
        bad.close();
        m.prompts.clear();
        m.prompts.files.enqueue(bad.fileName());
        m.click("Command65");
        // The file dialog also counts as a shown prompt, so the refusal is the second entry.
        QCOMPARE(m.prompts.shown.size(), 2); // the file dialog and the refusal
        QVERIFY(m.prompts.shown[1].text != kLogoSaved);
        QCOMPARE(readAll(logoFile), stored);
        QCOMPARE(m.w->logoPicture().size(), QSize(64, 48));

        // The next start shows the stored logo.
        MainWindow again(m.ctx);
        again.load();
        QCOMPARE(again.logoPicture().size(), QSize(64, 48));
        // Compared with the picture shown rather than the fill colour, since the JPEG source need
        // not keep the exact colour.
        QCOMPARE(again.logoPicture().toImage().pixelColor(10, 10), m.w->logoPicture().toImage().pixelColor(10, 10));
    }

    // Hostile pictures chosen as the logo are refused as a file that is no
    // picture is: the earlier logo and its file stay. A whole picture over
    // the size limit is refused too, saying so, with the limit.
    void hostileLogoIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // 6000 × 4001 is 24,006,000 pixels, just over the 24 million limit named in the message; a
        // one-bit format keeps the test picture small in memory.
        QImage taller(6000, 4001, QImage::Format_Mono);
        taller.fill(1);
        QTest::newRow("png of 6000x4001") << encoded(taller, "PNG")
                                          << QStringLiteral("تصوير بزرگتر از حد مجاز است: حداكثر 24 ميليون پيكسل و آرم تغيير نكرد");
        QByteArray bigRuns = runLengthBmp(5600, 5600, QByteArray("\xff\x07\0\0\0\x01", 6));
        // Padded with zeros to 2000 bytes, the size the row's name gives.
        bigRuns.append(QByteArray(2000 - bigRuns.size(), '\0'));
        QTest::newRow("bmp claiming 5600x5600 in 70 bytes") << lyingBmp(5600, 5600, 16) << kNotAPicture;
        QTest::newRow("bmp of 58 bytes with no rows") << lyingBmp(64, 64, 4) << kNotAPicture;
        QTest::newRow("rle8 64x64 whose runs end at once") << runLengthBmp(64, 64, QByteArray("\0\x01", 2)) << kNotAPicture;
        QTest::newRow("rle8 claiming 5600x5600 in 2000 bytes") << bigRuns << kNotAPicture;
        QTest::newRow("progressive jpeg claiming 5600x5600")
            << withSize(progressiveJpeg(testPicture(120, 90)), 5600, 5600) << kNotAPicture;
        QTest::newRow("jpeg claiming twice its rows") << withSize(encoded(testPicture(120, 90), "JPEG"), 120, 180) << kNotAPicture;
        QTest::newRow("png claiming 4000x4000") << pngWithHeader(encoded(testPicture(64, 64), "PNG"), 4000, 4000) << kNotAPicture;
        QTest::newRow("gif of 35 bytes claiming 6001x4000") << lyingGif(QSize(6001, 4000), QSize(6001, 4000)) << kNotAPicture;
    }
    void hostileLogoIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        Main m;
        const QString logoFile = m.tmp.path(schema::LogoFile);
        // An earlier logo is written straight to the logo file; after each refusal its bytes and
        // the picture shown must still match it.
        const QImage earlier = testPicture(64, 48, 8);
        QVERIFY(earlier.save(logoFile, "BMP"));
        const QByteArray stored = readAll(logoFile);
        const QString hostile = m.tmp.path(QStringLiteral("hostile.bmp"));
        QFile file(hostile);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();

        m.prompts.files.enqueue(hostile);
        m.click("Command9");
        m.click("Command65");
        QCOMPARE(m.prompts.shown.size(), 2); // the file dialog and the refusal
        // Each refusal comes as a warning.
        QCOMPARE(m.prompts.shown[1].icon, Prompts::Icon::Warning);
        QCOMPARE(m.prompts.shown[1].text, text);
        QCOMPARE(readAll(logoFile), stored);
        QVERIFY(samePixels(m.w->logoPicture().toImage(), earlier));
    }

    // The logo is kept at most 1000 pixels on its longer side, its aspect
    // kept: the file stored, the picture shown and printed, and the next
    // start's. A smaller one stays as it is.
    void largeLogoIsBounded_data()
    {
        QTest::addColumn<QSize>("chosen");
        QTest::addColumn<QSize>("kept");
        QTest::newRow("4096x4096, a 50 MB bitmap") << QSize(4096, 4096) << QSize(1000, 1000);
        QTest::newRow("1600x800") << QSize(1600, 800) << QSize(1000, 500);
        QTest::newRow("300x1200") << QSize(300, 1200) << QSize(250, 1000);
        QTest::newRow("1000x700") << QSize(1000, 700) << QSize(1000, 700);
    }
    void largeLogoIsBounded()
    {
        QFETCH(QSize, chosen);
        QFETCH(QSize, kept);
        Main m;
        const QString logoFile = m.tmp.path(schema::LogoFile);
        QImage picture(chosen, QImage::Format_RGB32);
        picture.fill(QColor(200, 30, 60));
        const QString path = m.tmp.path(QStringLiteral("large.bmp"));
        QVERIFY(picture.save(path, "BMP"));
        // The 4096 row must really start as a source file over 50 MB.
        if (chosen.width() == 4096)
            QVERIFY(QFileInfo(path).size() > 50'000'000);

        m.prompts.files.enqueue(path);
        m.click("Command9");
        m.click("Command65");
        QCOMPARE(m.prompts.shown.last().text, kLogoSaved);
        const QByteArray stored = readAll(logoFile);
        QVERIFY(stored.startsWith("BM"));
        // Far below the source's size, which shows the stored file holds the scaled picture, not
        // the chosen one.
        QVERIFY2(stored.size() < 4'000'000, qPrintable(QString::number(stored.size())));
        const QImage storedPicture = QImage::fromData(stored);
        QCOMPARE(storedPicture.size(), kept);
        // The fill is uniform, so the centre pixel keeps its colour through scaling.
        QCOMPARE(storedPicture.pixelColor(kept.width() / 2, kept.height() / 2), QColor(200, 30, 60));
        QCOMPARE(m.w->logoPicture().size(), kept);
        // A screenshot of the settings panel with the bounded logo is saved.
        QVERIFY(test::saveShot(m.child("Frame8"), QStringLiteral("bounded-logo-%1x%2").arg(chosen.width()).arg(chosen.height())));
        MainWindow again(m.ctx);
        again.load();
        QCOMPARE(again.logoPicture().size(), kept);
    }

    // With no logo stored, cancelling the dialog shows nothing besides the dialog and creates no
    // file.
    void cancelledLogoDialogWithoutLogoDoesNothing()
    {
        Main m;
        QFile::remove(m.tmp.path(schema::LogoFile));
        m.click("Command9");
        m.click("Command65");
        // The dialog is recorded with an empty text.
        QCOMPARE(m.prompts.texts(), QStringList{QString()}); // only the dialog
        QVERIFY(!QFile::exists(m.tmp.path(schema::LogoFile)));
    }

    // The stored logo is the owner's alone from the moment it is made,
    // whatever the umask, with no temporary file left beside it; storing the
    // logo shown again (the dialog cancelled, the same file chosen) writes
    // nothing.
    void storedLogoIsPrivateAndNotRewritten()
    {
        Main m;
        const QString logoFile = m.tmp.path(schema::LogoFile);
        QFile::remove(logoFile);
        const QString chosen = m.tmp.path(QStringLiteral("chosen.bmp"));
        QVERIFY(testPicture(64, 48, 3).save(chosen, "BMP"));
        // umask returns the previous mask, which is restored right after the click.
        const mode_t umaskBefore = ::umask(022);
        m.prompts.files.enqueue(chosen);
        m.click("Command9");
        m.click("Command65");
        ::umask(umaskBefore);
        QCOMPARE(m.prompts.shown.last().text, kLogoSaved);
        struct stat first {};
        QCOMPARE(::stat(QFile::encodeName(logoFile).constData(), &first), 0);
        QCOMPARE(first.st_mode & 0777, mode_t(0600));
        // Hidden files are listed too, so a dot-named temporary file left behind would be caught.
        for (const QString& name : QDir(m.tmp.path(QString())).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(!isTemporaryFileName(name), qPrintable(name));

        m.prompts.clear();
        // Cancelling stores the logo shown again, and the next click stores the same file again;
        // each still shows the saved notice.
        m.click("Command65"); // the dialog cancelled: the logo shown is stored again
        m.prompts.files.enqueue(chosen);
        m.click("Command65");
        QCOMPARE(m.prompts.texts().count(kLogoSaved), 2);
        struct stat again {};
        QCOMPARE(::stat(QFile::encodeName(logoFile).constData(), &again), 0);
        // Same inode rules out a replace by rename, and the same modification nanoseconds rule out
        // a write in place.
        QCOMPARE(again.st_ino, first.st_ino);
        QCOMPARE(again.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
    }

    // A logo that cannot be stored says why in Persian, and the stored file
    // stays as it was.
    void failedLogoStoreSaysWhy_data()
    {
        QTest::addColumn<int>("barrier");
        QTest::newRow("folder that may not be written") << int(test::Barrier::ProtectedFolder);
        QTest::newRow("logo file that may not be written") << int(test::Barrier::ReadOnlyFile);
    }
    void failedLogoStoreSaysWhy()
    {
        // Works on storeLogo directly in a separate folder, raising a barrier on the folder or on
        // the logo file.
        QFETCH(int, barrier);
        const auto b = test::Barrier(barrier);
        test::BarrierDisk disk(b);
        const QString target = disk.path() + QStringLiteral("/talvex.jpg");
        // A first store has to succeed, so there are earlier bytes to keep.
        QVERIFY(storeLogo(testPicture(40, 30, 1), target).has_value());
        const QByteArray before = readAll(target);
        const QString barrierTarget = b == test::Barrier::ReadOnlyFile ? target : disk.path();
        const QString raised = test::raise(b, barrierTarget);
        // raise returns a reason when the barrier cannot be set, and the case is then skipped.
        if (!raised.isEmpty())
            QSKIP(qPrintable(raised));
        const Result stored = storeLogo(testPicture(40, 30, 2), target);
        // The barrier is lowered before any check, because a failing QVERIFY returns at once and
        // would leave it standing.
        test::lower(b, barrierTarget);
        QVERIFY(!stored.has_value());
        // The error must be non-empty and hold no Latin letters.
        QVERIFY2(!stored.error().isEmpty() && !test::holdsLatinLetters(stored.error()), qPrintable(stored.error()));
        QCOMPARE(readAll(target), before);
        // Only the logo file is left in the folder, with no temporary file beside it.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("talvex.jpg")});
    }

    // A BMP whose pixels index past its palette is stored as a valid file:
    // those pixels black, every index inside the stored palette.
    void pastPaletteLogoIsStoredValid_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("entries");
        QTest::newRow("8-bit, 2 colours") << 8 << 2;
        QTest::newRow("4-bit, 2 colours") << 4 << 2;
        QTest::newRow("1-bit, 1 colour") << 1 << 1;
    }
    void pastPaletteLogoIsStoredValid()
    {
        QFETCH(int, bits);
        QFETCH(int, entries);
        Main m;
        const QString chosen = m.tmp.path(QStringLiteral("palette.bmp"));
        QFile file(chosen);
        const QByteArray bytes = bmpPastPalette(bits, entries);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        m.prompts.files.enqueue(chosen);
        m.click("Command9");
        m.click("Command65");
        QCOMPARE(m.prompts.shown.last().text, kLogoSaved);
        const QByteArray stored = readAll(m.tmp.path(schema::LogoFile));
        // An empty result means each pixel index lies inside the stored palette.
        QCOMPARE(bmpIndexFault(stored), QString());
        const QImage back = QImage::fromData(stored, "BMP");
        QCOMPARE(back.size(), QSize(4, 2));
        // The test picture is 4x2; the pixel at (2, 1) indexes past the palette and must come back
        // black, while (0, 1) is white.
        QCOMPARE(back.pixel(2, 1), qRgb(0, 0, 0));
        QCOMPARE(back.pixel(0, 1), qRgb(255, 255, 255));
    }

    // Skin numbers run from 1 to 48: 50 becomes 48 and 0 becomes 1. Typing 0 before a 7 keeps "07"
    // as text, and the file holds the same text ended by CRLF.
    void skinNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("in range") << "12" << "12" << QByteArray("12\r\n");
        QTest::newRow("above") << "50" << "48" << QByteArray("48\r\n");
        QTest::newRow("zero") << "0" << "1" << QByteArray("1\r\n");
        QTest::newRow("zero typed before a 7") << "^0" << "07" << QByteArray("07\r\n");
    }
    void skinNumber()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QByteArray, file);
        Main m;
        m.click("Command9");
        m.click("Command68");
        auto* number = m.box("Txtthema");
        // Opening the skin panel shows the skin currently saved.
        QCOMPARE(number->text(), readSavedSkinName(m.ctx.folder)); // opening shows the current skin
        // A leading ^ marks a row whose keys go in at the start of a box already holding 7.
        if (typed.startsWith(u'^')) { // typed at the start of a box holding 7
            number->setText(QStringLiteral("7"));
            number->home(false);
            typed = typed.mid(1);
        } else {
            number->clear();
        }
        // Nothing is clicked: each keystroke applies the skin, writes the file and updates the
        // window.
        QTest::keyClicks(number, typed);
        QCOMPARE(number->text(), shown);
        QCOMPARE(readAll(m.tmp.path(schema::SkinFile)), file);
        QCOMPARE(m.w->skinName(), shown);
        QCOMPARE(readSavedSkinName(m.ctx.folder), shown);
        // The main window wears the skin of that file at once.
        QFile skin(m.tmp.path(QStringLiteral("skin/%1.skn").arg(shown)));
        // The expected sheet is the content of skin/<number>.skn, or empty when that file cannot
        // be read.
        const QString sheet = skin.open(QIODevice::ReadOnly) ? QString::fromUtf8(skin.readAll()) : QString();
        QCOMPARE(m.w->styleSheet(), sheet);
        QVERIFY(m.prompts.shown.isEmpty());
    }

    // Steps stop at the ends: next at 48 stays 48, back at 1 stays 1, and next from 1 gives 2 and
    // writes it.
    void skinStepsStayInRange()
    {
        Main m;
        m.click("Command9");
        m.click("Command68");
        auto* number = m.box("Txtthema");
        number->setText(QStringLiteral("48"));
        m.click("Comdtnext");
        QCOMPARE(number->text(), QStringLiteral("48"));
        QCOMPARE(readAll(m.tmp.path(schema::SkinFile)), QByteArray("48\r\n"));
        number->setText(QStringLiteral("1"));
        m.click("Comdtback");
        QCOMPARE(number->text(), QStringLiteral("1"));
        m.click("Comdtnext");
        QCOMPARE(number->text(), QStringLiteral("2"));
        QCOMPARE(readAll(m.tmp.path(schema::SkinFile)), QByteArray("2\r\n"));
        // Emptying the box leaves the skin as it was.
        const QString sheet = m.w->styleSheet();
        // Emptying the box writes nothing and keeps the current sheet.
        number->clear();
        QCOMPARE(readAll(m.tmp.path(schema::SkinFile)), QByteArray("2\r\n"));
        QCOMPARE(m.w->styleSheet(), sheet);
        // A letter is refused by the number box.
        QTest::keyClick(number, Qt::Key_A);
        QCOMPARE(number->text(), QString());
        QCOMPARE(m.prompts.lastText(), QStringLiteral("شما بايد عدد وارد كنيد"));
        // Closing keeps the settings panel open.
        m.click("Command46");
        QVERIFY(!m.child("Frame6")->isVisible());
        QVERIFY(m.child("Frame8")->isVisible());
    }

    // The panel shows the number the main window wears and writes only a
    // change: a skin file written by hand is left as it is until another
    // skin is chosen.
    void openingSkinPanelWritesNothing()
    {
        // A skin file written by hand, " 12 \n", is read as 12 and must not be rewritten until a
        // step changes the skin.
        Main m;
        const QString path = m.tmp.path(schema::SkinFile);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(" 12 \n") == 5);
        }
        // A new window is built so load() reads the hand-written file.
        m.w = std::make_unique<MainWindow>(m.ctx);
        m.w->load();
        m.w->show();
        QCOMPARE(m.w->skinName(), QStringLiteral("12"));
        const QString sheet = m.w->styleSheet();
        m.click("Command9");
        m.click("Command68");
        QCOMPARE(m.box("Txtthema")->text(), QStringLiteral("12"));
        QCOMPARE(readAll(path), QByteArray(" 12 \n"));
        QCOMPARE(m.w->styleSheet(), sheet);
        // Closing and opening again writes nothing either.
        m.click("Command46");
        m.click("Command68");
        QCOMPARE(readAll(path), QByteArray(" 12 \n"));
        // A step is a change; stepping back writes the number again.
        m.click("Comdtnext");
        QCOMPARE(readAll(path), QByteArray("13\r\n"));
        m.click("Comdtback");
        // Stepping back to 12 writes it in the window's own form, "12\r\n", not the hand-written
        // form.
        QCOMPARE(readAll(path), QByteArray("12\r\n"));
        QVERIFY(m.prompts.shown.isEmpty());
    }

    void itemTextSavedAndReadBack()
    {
        Main m;
        m.click("Command9");
        m.click("Cmndedit");
        // Text20 holds the item number and Text19 that item's text; changing the number loads the
        // item's stored text.
        auto* number = m.box("Text20");
        auto* text = m.child<QPlainTextEdit>("Text19");
        QVERIFY(m.child("Frame1")->isVisible());
        QVERIFY(m.child("Frame8")->isVisible()); // stays open behind
        QCOMPARE(number->text(), QStringLiteral("1"));
        QCOMPARE(text->toPlainText(), *m.tmp.storedItemText(1));
        number->setText(QStringLiteral("5"));
        const QString edited = QStringLiteral("من معمولاً آرام هستم");
        text->setPlainText(edited);
        // Command16 saves the text under the number shown, and Command15 closes the editor.
        m.click("Command16");
        QCOMPARE(m.prompts.texts(), QStringList{kSaved});
        QCOMPARE(*m.tmp.storedItemText(5), edited);
        m.click("Command15");
        QVERIFY(!m.child("Frame1")->isVisible());
        m.click("Cmndedit");
        // After reopening, setting the number to 5 again shows the saved edit.
        number->setText(QStringLiteral("5"));
        QCOMPARE(text->toPlainText(), edited);
    }

    // An unsaved edit is dropped both by closing the editor and by stepping to another item.
    void unsavedEditIsDropped()
    {
        Main m;
        m.click("Command9");
        m.click("Cmndedit");
        auto* number = m.box("Text20");
        auto* text = m.child<QPlainTextEdit>("Text19");
        const QString one = *m.tmp.storedItemText(1);
        const QString two = *m.tmp.storedItemText(2);
        // Closing drops the edit.
        text->setPlainText(QStringLiteral("ويرايش ذخيره نشده"));
        m.click("Command15");
        QCOMPARE(*m.tmp.storedItemText(1), one);
        m.click("Cmndedit");
        QCOMPARE(text->toPlainText(), one);
        // Stepping to another item drops it too.
        text->setPlainText(QStringLiteral("ويرايش ذخيره نشده"));
        // Command12 steps to the next item and Command11 to the previous one.
        m.click("Command12");
        QCOMPARE(number->text(), QStringLiteral("2"));
        QCOMPARE(text->toPlainText(), two);
        m.click("Command11");
        QCOMPARE(text->toPlainText(), one);
        QCOMPARE(*m.tmp.storedItemText(1), one);
        QVERIFY(m.prompts.shown.isEmpty());
    }

    void itemNumbersWithoutItem()
    {
        Main m;
        m.click("Command9");
        m.click("Cmndedit");
        auto* number = m.box("Text20");
        auto* text = m.child<QPlainTextEdit>("Text19");
        // Stepping back from 1 reaches 0, which has no item and shows empty text.
        m.click("Command11");
        QCOMPARE(number->text(), QStringLiteral("0"));
        QCOMPARE(text->toPlainText(), QString());
        // Nothing to save: no "saved" notice, nothing written.
        text->setPlainText(QStringLiteral("بي صاحب"));
        m.click("Command16");
        // Saving where no item exists shows one box, not the saved notice.
        QCOMPARE(m.prompts.shown.size(), 1);
        QVERIFY(m.prompts.lastText() != kSaved);
        m.click("Command12");
        QCOMPARE(number->text(), QStringLiteral("1"));
        // Item 243 has text and item 244 has none.
        number->setText(QStringLiteral("243"));
        QVERIFY(!text->toPlainText().isEmpty());
        m.click("Command12");
        QCOMPARE(number->text(), QStringLiteral("244"));
        QCOMPARE(text->toPlainText(), QString());
        // An emptied box goes back to item 1.
        number->clear();
        QCOMPARE(number->text(), QStringLiteral("1"));
        QCOMPARE(text->toPlainText(), *m.tmp.storedItemText(1));
        // "007" names no item: codes are compared as text.
        number->setText(QStringLiteral("007"));
        QCOMPARE(text->toPlainText(), QString());
    }

    void failedItemSaveIsReported()
    {
        Main m;
        m.click("Command9");
        m.click("Cmndedit");
        QSqlQuery q(m.tmp.dbs().main->db());
        // Deleting item 1's row from the QUS table makes saving it fail, reported under the
        // Persian error title.
        QVERIFY(q.exec(QStringLiteral("DELETE FROM \"QUS\" WHERE \"code\" = '1'")));
        m.click("Command16");
        QCOMPARE(m.prompts.shown.size(), 1);
        QCOMPARE(m.prompts.shown[0].title, QStringLiteral("خطا"));
        QVERIFY(!m.prompts.texts().contains(kSaved));
    }
};

// QTEST_MAIN builds the application; the look is set up in initTestCase.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
