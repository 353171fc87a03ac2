/*
 * Tests TIniFile against a real Orvane.INI in a temporary folder: how ReadString and ReadInteger
 * find, trim and cut values, how WriteString, WriteInteger and DeleteKey edit the file byte for
 * byte while leaving the other lines alone, how failed writes are reported, and how a
 * TIniRunSnapshot serves many reads from one load. Each slot writes the file's bytes with
 * WriteBytes, calls the INI layer through a fresh TIniFile from Ini(), and compares either the
 * returned value or the file's bytes from ReadBytes. init gives every slot a missing file. cleanup
 * gives back the owner permissions that the permission tests take away, so the folder and its file
 * can be removed afterwards.
 */
#include "framework/exception.h"
#include "settings/ini_file.h"
#include "settings_test_support.h"
#include "support/test_registry.h"

#include <QDir>
#include <QObject>
#include <QTemporaryDir>

using namespace settings_test;

class IniFileTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    // Set in init to Orvane.INI inside folder_; every slot reads and writes this one path.
    QString path_;

    // A new TIniFile on each call means each read sees the file as it is on disk at that moment,
    // unless a TIniRunSnapshot for the path is alive.
    TIniFile Ini() const { return TIniFile(Std(path_)); }

    // Writes through the INI layer and expects the write error with the file's full path.
    void ExpectWriteError(const std::function<void(TIniFile&)>& write) {
        // The write goes through the same TIniFile the lambda receives, so every kind of write can
        // share this one check.
        TIniFile ini(Std(path_));
        try {
            write(ini);
            // Reached only when no Exception was thrown, because QFAIL returns from this function.
            QFAIL("the write succeeded");
        } catch (const Exception& error) {
            // The message must hold the full path followed by the fixed suffix, not just the file
            // name.
            QCOMPARE(QString::fromStdString(error.Message), path_ + " に書き込めません");
        }
    }

private slots:
    void init() {
        QVERIFY(folder_.isValid());
        path_ = folder_.filePath("Orvane.INI");
        // All slots share the folder, so removing the file means each slot starts with no file at
        // all.
        QFile::remove(path_);
    }
    void cleanup() {
        // Restores the read and write bits that the permission tests take from the file and the
        // write bit they take from the folder; without this the next init and the folder's removal
        // could fail.
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
        QFile::setPermissions(folder_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void readsText_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("expected");
        // Rows that expect fallback are the ones where the reader must return the default and no
        // text from the file.
        const QByteArray fallback = "<default>";
        QTest::newRow("key present")
            << QByteArray("[FTP]\r\nHostName=ftp.x\r\n") << QByteArray("FTP")
            << QByteArray("HostName") << QByteArray("ftp.x");
        // A key with nothing after '=' still counts as present, so the reader returns an empty
        // string and not the default.
        QTest::newRow("empty value is no default")
            << QByteArray("[User]\r\nName=\r\n") << QByteArray("User") << QByteArray("Name")
            << QByteArray("");
        QTest::newRow("missing key") << QByteArray("[User]\r\nName=a\r\n") << QByteArray("User")
                                     << QByteArray("Password") << fallback;
        QTest::newRow("missing section") << QByteArray("[User]\r\nName=a\r\n") << QByteArray("FTP")
                                         << QByteArray("Name") << fallback;
        // Here Name sits under [FTP], so a lookup in User stops at the next header.
        QTest::newRow("key of another section")
            << QByteArray("[User]\r\n[FTP]\r\nName=a\r\n") << QByteArray("User")
            << QByteArray("Name") << fallback;
        QTest::newRow("names ignore case")
            << QByteArray("[user]\r\nNAME=a\r\n") << QByteArray("USER") << QByteArray("name")
            << QByteArray("a");
        // Blanks and tabs are trimmed around the header, the key and the value, while blanks
        // inside the value stay: " \t a b \t" gives "a b".
        QTest::newRow("blanks around names and value")
            << QByteArray("  [ User ]  \n \t Name \t = \t a b \t\n") << QByteArray("User")
            << QByteArray("Name") << QByteArray("a b");
        QTest::newRow("LF line endings")
            << QByteArray("[User]\nName=a\nX=b\n") << QByteArray("User") << QByteArray("X")
            << QByteArray("b");
        QTest::newRow("last line without ending")
            << QByteArray("[User]\r\nName=a") << QByteArray("User") << QByteArray("Name")
            << QByteArray("a");
        // Only one pair of matching outer quotes is removed, so the doubled quotes leave one quote
        // at each end.
        QTest::newRow("double quotes stripped once")
            << QByteArray("[User]\r\nName=\"\"a \"\"\r\n") << QByteArray("User")
            << QByteArray("Name") << QByteArray("\"a \"");
        // Quotes are stripped after trimming, and the blanks inside them survive: ' a ' gives " a
        // ".
        QTest::newRow("single quotes stripped")
            << QByteArray("[User]\r\nName=' a '\r\n") << QByteArray("User") << QByteArray("Name")
            << QByteArray(" a ");
        // The first and last characters differ, so neither quote is stripped.
        QTest::newRow("unmatched quotes kept")
            << QByteArray("[User]\r\nName=\"a'\r\n") << QByteArray("User") << QByteArray("Name")
            << QByteArray("\"a'");
        // The value starts after the first '=', so later equals signs belong to it.
        QTest::newRow("value holds equals signs")
            << QByteArray("[User]\r\nName=a=b=c\r\n") << QByteArray("User") << QByteArray("Name")
            << QByteArray("a=b=c");
        QTest::newRow("semicolon comment is no key")
            << QByteArray("[User]\r\n;Name=a\r\n") << QByteArray("User") << QByteArray("Name")
            << fallback;
        // A comment marker still counts after leading blanks.
        QTest::newRow("hash comment is no key")
            << QByteArray("[User]\r\n  #Name=a\r\n") << QByteArray("User") << QByteArray("Name")
            << fallback;
        QTest::newRow("first duplicate key wins")
            << QByteArray("[User]\r\nName=a\r\nName=b\r\n") << QByteArray("User")
            << QByteArray("Name") << QByteArray("a");
        // A key before any header belongs to no section and can never be read.
        QTest::newRow("key before any section is unused")
            << QByteArray("Name=a\r\n[User]\r\n") << QByteArray("User") << QByteArray("Name")
            << fallback;
        // The byte order mark is skipped, so the first header on that line is still recognised.
        QTest::newRow("byte order mark skipped")
            << QByteArray("\xEF\xBB\xBF[User]\r\nName=a\r\n") << QByteArray("User")
            << QByteArray("Name") << QByteArray("a");
        QTest::newRow("line without equals is no key")
            << QByteArray("[User]\r\nName\r\n") << QByteArray("User") << QByteArray("Name")
            << fallback;
        QTest::newRow("header text after bracket ignored")
            << QByteArray("[User] ; me\r\nName=a\r\n") << QByteArray("User") << QByteArray("Name")
            << QByteArray("a");
        // The value's bytes are returned unchanged, with no encoding conversion.
        QTest::newRow("Shift-JIS bytes pass through")
            << QByteArray("[File]\r\nDirectory=\x83\x65\x83\x58\x83\x67/\r\n") << QByteArray("File")
            << QByteArray("Directory") << QByteArray("\x83\x65\x83\x58\x83\x67/");
        // A value longer than 1023 bytes keeps only its first 1023; this row and the next one
        // check both sides of that limit.
        QTest::newRow("2000 bytes cut to 1023")
            << (QByteArray("[File]\r\nDirectory=") + QByteArray(2000, 'd') + "\r\n")
            << QByteArray("File") << QByteArray("Directory") << QByteArray(1023, 'd');
        QTest::newRow("1023 bytes kept whole")
            << (QByteArray("[File]\r\nDirectory=") + QByteArray(1023, 'd') + "\r\n")
            << QByteArray("File") << QByteArray("Directory") << QByteArray(1023, 'd');
    }
    void readsText() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, expected);
        WriteBytes(path_, file);
        QCOMPARE(QByteArray::fromStdString(
                     Ini().ReadString(section.toStdString(), key.toStdString(), "<default>")),
                 expected);
    }

    // A missing file gives every default, and none of these read calls creates the file.
    void missingFileGivesDefaultsAndIsNotCreated() {
        QCOMPARE(Ini().ReadString("User", "Name", "tovik"), std::string("tovik"));
        QCOMPARE(Ini().ReadInteger("FTP", "Port", 21), 21);
        QVERIFY(!Ini().ValueExists("User", "Password"));
        QVERIFY(!QFile::exists(path_));
    }

    // The default goes through the same cut as a value read from the file: 2000 'x' come back as
    // 1023.
    void defaultIsCutLikeAValue() {
        const std::string longDefault(2000, 'x');
        QCOMPARE(Ini().ReadString("File", "Directory", longDefault), std::string(1023, 'x'));
    }

    void readsIntegers_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("expected");
        // The rows show decimal and the 0x, 0X and $ hex prefixes; a prefix with no digits, a sign
        // after a prefix, or trailing text all give the default -7. Leading blanks are allowed.
        // Hex 0xFFFFFFFF becomes -1 as a 32-bit value, while decimal 4294967296 overflows and
        // falls back to the default. 70000 shows that values are not limited to 16 bits.
        const struct {
            const char* text;
            int expected;
        } cases[] = {
            {"21", 21},        {"0x15", 21},       {"0X1F", 31},       {"$1F", 31},
            {"0x", -7},        {"0X", -7},         {"abc", -7},        {"", -7},
            {"70000", 70000},  {"-1", -1},         {"-3", -3},         {"$10", 16},
            {"  80", 80},      {"0x-5", -7},       {"00x5", -7},       {"x15", -7},
            {"$FFFFFFFF", -1}, {"0xFFFFFFFF", -1}, {"4294967296", -7}, {"21 ;port", -7},
        };
        for (const auto& row : cases)
            QTest::newRow(row.text[0] ? row.text : "(empty)")
                << QByteArray(row.text) << row.expected;
    }
    void readsIntegers() {
        QFETCH(QByteArray, text);
        QFETCH(int, expected);
        WriteBytes(path_, "[FTP]\r\nPort=" + text + "\r\n");
        QCOMPARE(Ini().ReadInteger("FTP", "Port", -7), expected);
    }

    void writesKeepEverythingElse_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("after");
        // The mixed file holds a comment, a section the program does not know, a hash comment,
        // blank lines and odd spacing, and all of it must survive every edit byte for byte.
        const QByteArray mixed = "; Orvane settings\r\n"
                                 "[User]\r\n"
                                 "Name=old\r\n"
                                 "  Extra = kept ; as is\r\n"
                                 "\r\n"
                                 "[Unknown]\r\n"
                                 "Key=Value\r\n"
                                 "# hash comment\r\n"
                                 "\r\n"
                                 "[FTP]\r\n"
                                 "Port=21\r\n";
        QTest::newRow("replace in place")
            << mixed << QByteArray("User") << QByteArray("Name") << QByteArray("new")
            << QByteArray(mixed).replace("Name=old", "Name=new");
        // The key's spelling and indent are kept, but the blanks around '=' and the old value are
        // replaced by "=new".
        QTest::newRow("replace keeps the key's spelling and indent")
            << QByteArray("[user]\n  name = old\n") << QByteArray("User") << QByteArray("Name")
            << QByteArray("new") << QByteArray("[user]\n  name=new\n");
        // The new key goes right after the section's last key line, before the blank line that
        // separates sections.
        QTest::newRow("add key after the section's last key")
            << mixed << QByteArray("User") << QByteArray("Password") << QByteArray("pw")
            << QByteArray(mixed).replace("as is\r\n", "as is\r\nPassword=pw\r\n");
        // In a section with no keys, the new key goes right after the header, ahead of the
        // comment.
        QTest::newRow("add key to a section without keys")
            << QByteArray("[File]\r\n; nothing yet\r\n[Def]\r\n") << QByteArray("File")
            << QByteArray("Directory") << QByteArray("public_html/")
            << QByteArray("[File]\r\nDirectory=public_html/\r\n; nothing yet\r\n[Def]\r\n");
        QTest::newRow("add section at the end")
            << mixed << QByteArray("Def") << QByteArray("SetIpNo") << QByteArray("2")
            << mixed + "[Def]\r\nSetIpNo=2\r\n";
        // New lines follow the file's own line endings, here LF.
        QTest::newRow("LF file gets LF lines")
            << QByteArray("[User]\nName=a\n") << QByteArray("FTP") << QByteArray("Port")
            << QByteArray("21") << QByteArray("[User]\nName=a\n[FTP]\nPort=21\n");
        // The unfinished last line gets an ending before the new section is added, and the new
        // lines get endings too.
        QTest::newRow("last line without ending, new section")
            << QByteArray("[User]\r\nName=a") << QByteArray("FTP") << QByteArray("Port")
            << QByteArray("21") << QByteArray("[User]\r\nName=a\r\n[FTP]\r\nPort=21\r\n");
        // The new key's line is inserted behind an ending, and the file still ends without one, as
        // it did before.
        QTest::newRow("last line without ending, new key")
            << QByteArray("[User]\r\nName=a") << QByteArray("User") << QByteArray("Password")
            << QByteArray("p") << QByteArray("[User]\r\nName=a\r\nPassword=p");
        QTest::newRow("last line without ending, replaced")
            << QByteArray("[User]\r\nName=a") << QByteArray("User") << QByteArray("Name")
            << QByteArray("b") << QByteArray("[User]\r\nName=b");
        // A lone CR at the very end belongs to the last value; the line ending written after
        // it must not take the CR as its own.
        QTest::newRow("last line ends in a lone CR, new key")
            << QByteArray("[User]\nName=a\r") << QByteArray("User") << QByteArray("Password")
            << QByteArray("p") << QByteArray("[User]\nName=a\r\r\nPassword=p");
        // The lone CR stays part of Name's value, so CR LF is written after it, while the new
        // section's own lines follow the file's LF style.
        QTest::newRow("last line ends in a lone CR, new section")
            << QByteArray("[User]\nName=a\r") << QByteArray("FTP") << QByteArray("Port")
            << QByteArray("21") << QByteArray("[User]\nName=a\r\r\n[FTP]\nPort=21\n");
        // An empty file gets CR LF line endings.
        QTest::newRow("empty file") << QByteArray("") << QByteArray("User") << QByteArray("Name")
                                    << QByteArray("a") << QByteArray("[User]\r\nName=a\r\n");
        // The byte order mark stays in place, and the section and key are still matched regardless
        // of case.
        QTest::newRow("byte order mark kept")
            << QByteArray("\xEF\xBB\xBF[User]\r\nName=a\r\n") << QByteArray("user")
            << QByteArray("name") << QByteArray("b")
            << QByteArray("\xEF\xBB\xBF[User]\r\nName=b\r\n");
        // Only the first duplicate is replaced, which is the one the reader returns.
        QTest::newRow("first duplicate replaced")
            << QByteArray("[User]\r\nName=a\r\nName=b\r\n") << QByteArray("User")
            << QByteArray("Name") << QByteArray("c")
            << QByteArray("[User]\r\nName=c\r\nName=b\r\n");
        // A value with a trailing blank is written in double quotes, so that the reader's trimming
        // cannot drop the blank.
        QTest::newRow("trailing blank quoted")
            << QByteArray("[FTP]\r\nHostName=a\r\n") << QByteArray("FTP") << QByteArray("HostName")
            << QByteArray("ftp.x ") << QByteArray("[FTP]\r\nHostName=\"ftp.x \"\r\n");
        // An empty value is written as a bare "Name=", without quotes.
        QTest::newRow("empty value")
            << QByteArray("[User]\r\nName=a\r\n") << QByteArray("User") << QByteArray("Name")
            << QByteArray("") << QByteArray("[User]\r\nName=\r\n");
    }
    void writesKeepEverythingElse() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, after);
        WriteBytes(path_, before);
        TIniFile ini = Ini();
        ini.WriteString(section.toStdString(), key.toStdString(), value.toStdString());
        QCOMPARE(ReadBytes(path_), after);
    }

    void writtenValuesReadBack_data() {
        QTest::addColumn<QByteArray>("value");
        // These values are chosen to catch the writer's quoting: blanks at either end, quotes the
        // reader would strip, '=', and comment or header markers at the start. Each one must read
        // back exactly, and "$1F" must come back as text, not as a number.
        const char* values[] = {"",           "plain",           " lead", "trail ", "\tboth\t",
                                "\"quoted\"", "'single'",        "\"",    "'",      "\"x'",
                                "a=b",        "; not a comment", "[x]",   "日本語", "$1F"};
        for (const char* value : values)
            QTest::newRow(value[0] ? value : "(empty)") << QByteArray(value);
        QTest::newRow("Shift-JIS bytes") << QByteArray("\x83\x70\x83\x58");
    }
    void writtenValuesReadBack() {
        QFETCH(QByteArray, value);
        TIniFile ini = Ini();
        ini.WriteString("User", "Name", value.toStdString());
        // A second key written after the first shows that the first value did not break the lines
        // that follow it.
        ini.WriteString("User", "Other", "x");
        QCOMPARE(QByteArray::fromStdString(Ini().ReadString("User", "Name", "<default>")), value);
        QCOMPARE(Ini().ReadString("User", "Other", ""), std::string("x"));
    }

    void integersWrittenAsSignedDecimal_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("zero") << 0 << QByteArray("0");
        QTest::newRow("port") << 4464 << QByteArray("4464");
        QTest::newRow("negative") << -3 << QByteArray("-3");
        // The minimum is spelled as -2147483647 - 1 because the literal 2147483648 does not fit in
        // an int, so it stays an int expression.
        QTest::newRow("minimum") << (-2147483647 - 1) << QByteArray("-2147483648");
        QTest::newRow("maximum") << 2147483647 << QByteArray("2147483647");
    }
    void integersWrittenAsSignedDecimal() {
        QFETCH(int, value);
        QFETCH(QByteArray, text);
        TIniFile ini = Ini();
        ini.WriteInteger("Def", "SetIpNo", value);
        QCOMPARE(ReadBytes(path_), "[Def]\r\nSetIpNo=" + text + "\r\n");
        // A default of 12345 proves that the value was really read and not the default returned.
        QCOMPARE(Ini().ReadInteger("Def", "SetIpNo", 12345), value);
    }

    // In a new file, sections appear in the order of their first write, and later keys go after
    // their section's last key.
    void newFileSectionsInFirstWriteOrder() {
        TIniFile ini = Ini();
        ini.WriteString("User", "Name", "tovik");
        ini.WriteInteger("FTP", "Port", 21);
        ini.WriteString("FTP", "HostName", "ftp.example.com");
        ini.WriteString("File", "Directory", "public_html/");
        ini.WriteString("File", "RemoteFile", "ip.html");
        ini.WriteInteger("Def", "SetIpNo", 0);
        QCOMPARE(ReadBytes(path_), QByteArray("[User]\r\nName=tovik\r\n"
                                              "[FTP]\r\nPort=21\r\nHostName=ftp.example.com\r\n"
                                              "[File]\r\nDirectory=public_html/\r\n"
                                              "RemoteFile=ip.html\r\n"
                                              "[Def]\r\nSetIpNo=0\r\n"));
    }

    // A CR, LF or NUL inside a value would end the line early or add lines such as a [Def] header,
    // so every such write must throw.
    void valuesThatBreakALineAreRefused_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("LF") << QByteArray("a\n[Def]\nSetIpNo=9");
        QTest::newRow("CR") << QByteArray("a\rb");
        QTest::newRow("CR LF") << QByteArray("a\r\nb");
        QTest::newRow("NUL") << QByteArray("a\0b", 3);
    }
    void valuesThatBreakALineAreRefused() {
        QFETCH(QByteArray, value);
        const QByteArray before = "[User]\r\nName=a\r\n";
        WriteBytes(path_, before);
        ExpectWriteError(
            [&](TIniFile& ini) { ini.WriteString("User", "Name", value.toStdString()); });
        // The refused write must also leave the file exactly as it was.
        QCOMPARE(ReadBytes(path_), before);
    }

    void deleteKeyRemovesOnlyItsLine_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("middle") << QByteArray("[User]\r\nName=a\r\nPassword=p\r\n; c\r\n[FTP]\r\n")
                                << QByteArray("[User]\r\nName=a\r\n; c\r\n[FTP]\r\n");
        // The key is matched regardless of case and of blanks around '='; removing the last line
        // keeps the ending of the line before it.
        QTest::newRow("last line without ending")
            << QByteArray("[User]\nName=a\npassword = p") << QByteArray("[User]\nName=a\n");
        QTest::newRow("only in another section")
            << QByteArray("[FTP]\r\nPassword=p\r\n") << QByteArray("[FTP]\r\nPassword=p\r\n");
        // Every copy of the key in User goes, while the same key under FTP stays.
        QTest::newRow("duplicates of the key go too")
            << QByteArray("[User]\r\nPassword=p\r\nName=a\r\nPASSWORD=q\r\n[FTP]\r\nPassword=r\r\n")
            << QByteArray("[User]\r\nName=a\r\n[FTP]\r\nPassword=r\r\n");
        QTest::newRow("missing") << QByteArray("[User]\r\nName=a\r\n")
                                 << QByteArray("[User]\r\nName=a\r\n");
    }
    void deleteKeyRemovesOnlyItsLine() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        WriteBytes(path_, before);
        TIniFile ini = Ini();
        // Every row deletes User/Password.
        ini.DeleteKey("User", "Password");
        QCOMPARE(ReadBytes(path_), after);
    }

    // Deleting from a missing file does not create it.
    void deleteKeyCreatesNoFile() {
        TIniFile ini = Ini();
        ini.DeleteKey("User", "Password");
        QVERIFY(!QFile::exists(path_));
    }

    void readOnlyFileIsNotWritten() {
        REQUIRE_UNPRIVILEGED();
        const QByteArray before = "[User]\r\nName=a\r\n";
        WriteBytes(path_, before);
        // With the file read-only, replacing a key, adding a section and deleting a key must each
        // throw, and none of them may change the file.
        QVERIFY(QFile::setPermissions(path_, QFile::ReadOwner | QFile::ReadGroup));
        ExpectWriteError([](TIniFile& ini) { ini.WriteString("User", "Name", "b"); });
        ExpectWriteError([](TIniFile& ini) { ini.WriteString("Def", "SetIpNo", "1"); });
        ExpectWriteError([](TIniFile& ini) { ini.DeleteKey("User", "Name"); });
        QCOMPARE(ReadBytes(path_), before);
        QCOMPARE(Ini().ReadString("User", "Name", ""), std::string("a"));
    }

    void readOnlyFolderIsNotWritten() {
        REQUIRE_UNPRIVILEGED();
        const QByteArray before = "[User]\r\nName=a\r\n";
        WriteBytes(path_, before);
        // With a folder that cannot be written, the write must throw and leave no other file in
        // the folder.
        QVERIFY(QFile::setPermissions(folder_.path(), QFile::ReadOwner | QFile::ExeOwner));
        ExpectWriteError([](TIniFile& ini) { ini.WriteString("User", "Name", "b"); });
        QCOMPARE(ReadBytes(path_), before);
        QCOMPARE(QDir(folder_.path()).entryList(QDir::Files), QStringList{"Orvane.INI"});
    }

    void unreadableFileIsNeitherReadNorReplaced() {
        REQUIRE_UNPRIVILEGED();
        const QByteArray before = "[User]\r\nName=a\r\n";
        WriteBytes(path_, before);
        // A write-only file gives defaults on read, so a write must fail instead of replacing the
        // file with text built from an empty read.
        QVERIFY(QFile::setPermissions(path_, QFile::WriteOwner));
        QCOMPARE(Ini().ReadString("User", "Name", "tovik"), std::string("tovik"));
        ExpectWriteError([](TIniFile& ini) { ini.WriteString("FTP", "Port", "21"); });
        // Read permission is restored only so that ReadBytes can check that the bytes are
        // unchanged.
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(ReadBytes(path_), before);
    }

    void writeKeepsTheFilesMode() {
        WriteBytes(path_, "[User]\r\nName=a\r\n");
        QVERIFY(QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner));
        TIniFile ini = Ini();
        ini.WriteString("User", "Name", "b");
        // Rewriting the file keeps its 0600 mode.
        QCOMPARE(ModeOf(path_), 0600);
    }

    // A run's snapshot: one load for any number of reads, edits on disk unseen until it
    // ends, its own writes seen (and built on the file as it is, not on the snapshot).
    void aRunSnapshotReadsTheFileOnce() {
        WriteBytes(path_, "[User]\r\nName=a\r\n[FTP]\r\nPort=21\r\n");
        const QString other = folder_.filePath("Other.INI");
        WriteBytes(other, "[User]\r\nName=x\r\n");
        {
            // Loads are counted as a difference from this point, so loads made earlier in the run
            // do not matter.
            const uint64_t before = TIniFile::FileLoads();
            // The doubled slash still names the same file as path_, as the single load for the
            // three reads below shows.
            const TIniRunSnapshot snapshot(Std(folder_.path() + "//Orvane.INI"));
            const TIniRunSnapshot nested(Std(other)); // does nothing while the first lives
            QCOMPARE(Ini().ReadString("User", "Name", ""), std::string("a"));
            QCOMPARE(Ini().ReadInteger("FTP", "Port", 0), 21);
            QVERIFY(!Ini().ValueExists("FTP", "HostName"));
            // Three reads on the snapshot's file, one load.
            QCOMPARE(TIniFile::FileLoads() - before, uint64_t{1});

            WriteBytes(path_, "[User]\r\nName=edited\r\n[FTP]\r\nPort=21\r\n");
            // The edit on disk stays unseen while the snapshot lives.
            QCOMPARE(Ini().ReadString("User", "Name", ""), std::string("a"));
            QCOMPARE(TIniFile(Std(other)).ReadString("User", "Name", ""), std::string("x"));
            QCOMPARE(TIniFile(Std(other)).ReadString("User", "Name", ""), std::string("x"));
            // Other.INI has no snapshot, so each of its two reads loads the file: 1 + 2 = 3.
            QCOMPARE(TIniFile::FileLoads() - before, uint64_t{3});

            Ini().WriteString("FTP", "Port", "2121");
            // The write builds on the file as it is now on disk ("edited"), not on the snapshot's
            // "a".
            QCOMPARE(ReadBytes(path_),
                     QByteArray("[User]\r\nName=edited\r\n[FTP]\r\nPort=2121\r\n"));
            // The reads now see the file as written.
            QCOMPARE(Ini().ReadString("User", "Name", ""), std::string("edited"));
            QCOMPARE(Ini().ReadInteger("FTP", "Port", 0), 2121);
            Ini().DeleteKey("User", "Name");
            QVERIFY(!Ini().ValueExists("User", "Name"));
            // Two more loads, one for each of the two writes, and none for the reads after them.
            QCOMPARE(TIniFile::FileLoads() - before, uint64_t{5});
        }
        WriteBytes(path_, "[User]\r\nName=after\r\n");
        // Once the snapshot is gone, reads go back to the disk.
        QCOMPARE(Ini().ReadString("User", "Name", ""), std::string("after"));
    }

    // A file missing when the snapshot first reads it stays missing for the run.
    void aRunSnapshotKeepsAMissingFileMissing() {
        // The snapshot's first read finds no file, so the file that appears later stays unseen for
        // the run.
        const TIniRunSnapshot snapshot(Std(path_));
        QCOMPARE(Ini().ReadString("User", "Name", "tovik"), std::string("tovik"));
        WriteBytes(path_, "[User]\r\nName=a\r\n");
        QCOMPARE(Ini().ReadString("User", "Name", "tovik"), std::string("tovik"));
    }
};

ORVANE_TEST(IniFileTest)
#include "ini_file_test.moc"
