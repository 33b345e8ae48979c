#include "database/ConnectionString.h"
#include "ConnectionStringCheck.h"
#include "database/SqlScript.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <sys/stat.h>

namespace zep {
namespace {

struct Form {
    const char* name;
    std::string text;
    DatabaseEngine engine;
    std::string path; // SQLite
    std::string host, database, user, password;
    int port;
    std::string dataSource;
    std::string display;
};

const DatabaseEngine Lite = DatabaseEngine::SQLite;
const DatabaseEngine Pg = DatabaseEngine::PostgreSQL;
const DatabaseEngine None = DatabaseEngine::Unsupported;

class ConnectionStringForms : public ::testing::TestWithParam<Form> {};

TEST_P(ConnectionStringForms, AreUnderstood) {
    const Form& f = GetParam();
    const ConnectionString cs = ConnectionString::parse(f.text);
    EXPECT_EQ(cs.engine(), f.engine);
    EXPECT_EQ(cs.isCentral(), f.engine == Pg);
    EXPECT_EQ(cs.path(), f.path);
    if (f.engine == Pg) {
        EXPECT_EQ(cs.host(), f.host);
        EXPECT_EQ(cs.port(), f.port);
        EXPECT_EQ(cs.database(), f.database);
        EXPECT_EQ(cs.user(), f.user);
        EXPECT_EQ(cs.password(), f.password);
    }
    EXPECT_EQ(cs.dataSource(), f.dataSource);
    EXPECT_EQ(cs.displayText(), f.display);
    if (!f.password.empty()) {
        EXPECT_EQ(cs.dataSource().find(f.password), std::string::npos);
        EXPECT_EQ(cs.displayText().find(f.password), std::string::npos);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, ConnectionStringForms,
    ::testing::Values(
        Form{"Jet", R"(Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\data\zep.mdb)", Lite, R"(C:\data\zep.mdb)", "", "", "", "", 0, R"(C:\data\zep.mdb)", R"(Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\data\zep.mdb)"},
        Form{"SQLite", "Provider=SQLite;Data Source=/tmp/a b.zdb", Lite, "/tmp/a b.zdb", "", "", "", "", 0, "/tmp/a b.zdb", "Provider=SQLite;Data Source=/tmp/a b.zdb"},
        Form{"BarePath", "/home/u/Bases ZEP/zep.zdb", Lite, "/home/u/Bases ZEP/zep.zdb", "", "", "", "", 0, "/home/u/Bases ZEP/zep.zdb", "/home/u/Bases ZEP/zep.zdb"},
        Form{"QuotedValueAndUnknownKey", R"( provider = sqlite ; data source = "/x;y.zdb" ; Mode=Share Deny None)", Lite, "/x;y.zdb", "", "", "", "", 0, "/x;y.zdb", R"(provider=sqlite;data source="/x;y.zdb";Mode=Share Deny None)"},
        Form{"KeysInAnyCase", "PROVIDER=SQLITE;DATASOURCE=x.zdb", Lite, "x.zdb", "", "", "", "", 0, "x.zdb", "PROVIDER=SQLITE;DATASOURCE=x.zdb"},
        Form{"PostgreSQL", "Provider=PostgreSQL;Host=db.example;Port=5433;Database=zep;User ID=me;Password=s3cret!", Pg, "", "db.example", "zep", "me", "s3cret!", 5433, "db.example:5433/zep", "Provider=PostgreSQL;Host=db.example;Port=5433;Database=zep;User ID=me;Password=****"},
        Form{"Synonyms", "Provider=PostgreSQL;Server=db;Initial Catalog=zep;UID=me;PWD=pw12345", Pg, "", "db", "zep", "me", "pw12345", 5432, "db:5432/zep", "Provider=PostgreSQL;Server=db;Initial Catalog=zep;UID=me;PWD=****"},
        Form{"QuotedPassword", R"(Provider=PostgreSQL;Host=h;Password='it''s;"secret"')", Pg, "", "h", "", "", R"(it's;"secret")", 5432, "h:5432/", "Provider=PostgreSQL;Host=h;Password=****"},
        Form{"DataSourceAsServer", "Provider=PostgreSQL;Data Source=db.example:5444/zep;User ID=u", Pg, "", "db.example", "zep", "u", "", 5444, "db.example:5444/zep", "Provider=PostgreSQL;Data Source=db.example:5444/zep;User ID=u"},
        Form{"Uri", "postgresql://me:p%40ss%3Bword@db.example:6000/zep%20db?sslmode=require", Pg, "", "db.example", "zep db", "me", "p@ss;word", 6000, "db.example:6000/zep db", "postgresql://me@db.example:6000/zep%20db?sslmode=require"},
        Form{"ShortUri", "postgres://db.example/zep", Pg, "", "db.example", "zep", "", "", 5432, "db.example:5432/zep", "postgres://db.example/zep"},
        Form{"UriPasswordInQuery", "postgresql://db/zep?user=u&password=hidden99", Pg, "", "db", "zep", "u", "hidden99", 5432, "db:5432/zep", "postgresql://db/zep?user=u"},
        Form{"MsRemote", R"(Provider=MS Remote;Remote Server=http://central.example;Remote Provider=Microsoft.Jet.OLEDB.4.0;Data Source=D:\bases\zep.mdb)", Pg, "", "central.example", "zep", "", "", 5432, "central.example:5432/zep", R"(Provider=MS Remote;Remote Server=http://central.example;Remote Provider=Microsoft.Jet.OLEDB.4.0;Data Source=D:\bases\zep.mdb)"},
        Form{"MsRemoteAnyCase", "Provider=mS rEMOTE.1;Host=central;Database=zep", Pg, "", "central", "zep", "", "", 5432, "central:5432/zep", "Provider=mS rEMOTE.1;Host=central;Database=zep"},
        Form{"MsRemoteFurtherOnIsLocal", "Provider=Not MS Remote;Data Source=x.zdb", None, "", "", "", "", "", 0, "x.zdb", "Provider=Not MS Remote;Data Source=x.zdb"},
        Form{"Empty", "", None, "", "", "", "", "", 0, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Each string is taken or refused as expected, and the fuzz target's check holds: nothing of the
// password shows, and libpq gets exactly the keywords the string named.
TEST(ConnectionString, HostileStringsAreRefusedOrTakenAsNamed) {
    const struct {
        std::string text;
        bool accepted;
    } cases[] = {
        {R"(Provider=SQLite;Data Source="x.zdb)", false},
        {"Provider=SQLite;junk;Data Source=x.zdb", false},
        {"=x", false},
        {R"(Provider=PostgreSQL;Password="hunter22" extra)", false},
        {R"(Provider=PostgreSQL;Password='hunter22)", false},
        {"Provider=PostgreSQL;Host=h;Port=54a32;Password=hunter22", false},
        {"Provider=PostgreSQL;Host=h;Port=70000;Password=hunter22", false},
        // a forgotten ";" puts the password into another value, shown in messages and captions
        {"Provider=PostgreSQL;Host=h;Port=28459 Password=hunter22", false},
        {"Provider=PostgreSQL;Host=h;Database=zep Password=hunter22", false},
        {"Provider=PostgreSQL Password=hunter22;Host=h", false},
        {"Provider=PostgreSQL;Data Source=zep:hunter22@db.example/zep", false},
        {"Provider=PostgreSQL;Host=zep:hunter22@db.example", false},
        // a value that would become libpq keywords of its own
        {R"(Provider=PostgreSQL;Host=shown.example;Password=hunter22;SSL Mode="disable host=127.0.0.1 port=5432")",
         false},
        {"Provider=PostgreSQL;Host=h;Password=hunter22;SSL Mode=disable' host='127.0.0.1", false},
        {R"(Provider=PostgreSQL;Host=h;Database="zep' host='127.0.0.1";User ID="u\' port=1";Password=hunter22)",
         true},
        {"Provider=PostgreSQL;Host=h;Password=hunter22;SSL Mode=Verify-Full;Connect Timeout=3", true},
        {"postgresql://me:hunter22@db.example/zep?sslmode=require&options=-c%20x%3Dy&host=other", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fuzz::checkConnectionString(c.text), "") << c.text;
        try {
            ConnectionString::parse(c.text);
            EXPECT_TRUE(c.accepted) << c.text << " was accepted";
        } catch (const ZepError& error) {
            EXPECT_FALSE(c.accepted) << c.text << ": " << error.what();
            EXPECT_EQ(error.number(), errors::InvalidArgument) << c.text;
            EXPECT_NE(std::string(error.what()).find("Invalid connection string"), std::string::npos)
                << c.text;
        }
    }
    const ConnectionString cs = ConnectionString::parse(
        "Provider=PostgreSQL;Host=h;Password=hunter22;SSL Mode=Verify-Full;Connect Timeout=3");
    EXPECT_EQ(cs.serverParameters(),
              (std::vector<std::pair<std::string, std::string>>{{"host", "h"},
                                                                {"port", "5432"},
                                                                {"password", "hunter22"},
                                                                {"sslmode", "verify-full"},
                                                                {"connect_timeout", "3"},
                                                                {"application_name", "zepviewer"}}));
}

// The seeds of the fuzz target, and what it found, replayed through the same check.
TEST(ConnectionString, FuzzInputsPassTheCheck) {
    for (const char* folder :
         {ZEP_FUZZ_SEEDS "/connection_string", ZEP_TEST_DATA "/fuzz/connection_string"}) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            EXPECT_EQ(fuzz::checkConnectionString(test::readFile(entry.path().string())), "") << entry.path();
    }
}

TEST(ConnectionString, BuiltStringsReadBackWhateverTheirValuesHold) {
    for (const std::string password : {"plain", "a;b", R"("q")", R"(it's "both")", " lead", "=eq=", ""}) {
        const ConnectionString cs = ConnectionString::parse(
            ConnectionString::forServer("db", 5999, "zep base", "m'e", password, "zep_x"));
        EXPECT_EQ(cs.host(), "db");
        EXPECT_EQ(cs.port(), 5999);
        EXPECT_EQ(cs.database(), "zep base");
        EXPECT_EQ(cs.user(), "m'e");
        EXPECT_EQ(cs.password(), password);
        EXPECT_EQ(cs.searchPath(), "zep_x");
    }
    for (const std::string path : {"/tmp/plain.zdb", "/tmp/a;b.zdb", R"(/tmp/"q".zdb)", "/tmp/x=y.zdb"}) {
        const ConnectionString cs = ConnectionString::parse(ConnectionString::forFile(path));
        EXPECT_EQ(cs.engine(), DatabaseEngine::SQLite);
        EXPECT_EQ(cs.path(), path);
    }
}

TEST(ConnectionString, ExistingFileWithEqualSignIsABarePath) {
    test::TempDir dir;
    const std::string path = dir.file("a=b.zdb");
    test::writeFile(path, "x");
    EXPECT_EQ(ConnectionString::parse(path).path(), path);
}

std::string utf16le(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

TEST(ConnectionString, DataLinkFilesHoldTheRealString) {
    test::TempDir dir;
    const std::string lines =
        "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
        "Provider=PostgreSQL;Host=central;Database=zep;User ID=u;Password=fromfile1\r\n";
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"utf16.udl", utf16le(lines)},
        {"utf8.udl", lines},
        {"utf8bom.udl", "\xEF\xBB\xBF" + lines},
    };
    for (const auto& file : files) {
        const std::string path = dir.file(file.name);
        test::writeFile(path, file.bytes);
        for (const std::string& text : {"File Name=" + path, path}) {
            const ConnectionString cs = ConnectionString::parse(text);
            EXPECT_EQ(cs.engine(), DatabaseEngine::PostgreSQL) << text;
            EXPECT_EQ(cs.dataSource(), "central:5432/zep") << text;
            EXPECT_EQ(cs.password(), "fromfile1") << text;
            EXPECT_EQ(cs.displayText(), text);
        }
    }
    // The string's own keys win over the file's.
    const ConnectionString over =
        ConnectionString::parse("File Name=" + dir.file("utf8.udl") + ";Password=mine");
    EXPECT_EQ(over.password(), "mine");
    EXPECT_EQ(over.displayText(), "File Name=" + dir.file("utf8.udl") + ";Password=****");

    const std::string local = dir.file("local.udl");
    test::writeFile(
        local,
        utf16le("[oledb]\r\n; comment\r\nProvider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/zep.mdb\r\n"));
    EXPECT_EQ(ConnectionString::parse("File Name=" + local).path(), "/d/zep.mdb");
}

TEST(ConnectionString, OnlyDataLinkFilesAreRead) {
    test::TempDir dir;
    test::writeFile(dir.file("empty.udl"), utf16le("[oledb]\r\n; nothing else\r\n"));
    test::writeFile(dir.file("self.udl"), "[oledb]\nFile Name=" + dir.file("self.udl"));
    // Any file of the user's may be named: its content is never quoted.
    test::writeFile(dir.file("passwd"), "root:x:0:0:hunter22:/root:/bin/bash\n");
    test::writeFile(dir.file("nohead.udl"), "Provider=PostgreSQL;Host=h;Password=hunter22\n");
    std::string bigEndian = "\xFE\xFF";
    for (const char c : std::string("[oledb]\r\nProvider=SQLite;Data Source=/d/be.zdb\r\n"))
        bigEndian += std::string{'\0', c};
    test::writeFile(dir.file("be.udl"), bigEndian);
    EXPECT_EQ(ConnectionString::parse("File Name=" + dir.file("be.udl")).path(), "/d/be.zdb");
    ASSERT_EQ(mkfifo(dir.file("fifo.udl").c_str(), 0600), 0);
    const struct {
        std::string text;
        int number;
    } cases[] = {
        {"File Name=" + dir.file("missing.udl"), errors::File},
        {dir.file("missing.udl"), errors::File},
        {"File Name=" + dir.file("empty.udl"), errors::File},
        {"File Name=" + dir.file("self.udl"), errors::InvalidArgument},
        {"File Name=" + dir.file("passwd"), errors::File},
        {"File Name=" + dir.file("nohead.udl"), errors::File},
        {"File Name=" + dir.file("fifo.udl"), errors::File}, // refused at once: no writer is waited for
        {"File Name=/dev/zero", errors::File},
        {"File Name=" + dir.path().string(), errors::File},
    };
    for (const auto& c : cases) {
        try {
            ConnectionString::parse(c.text);
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const ZepError& error) {
            EXPECT_EQ(error.number(), c.number) << c.text << ": " << error.what();
            EXPECT_EQ(std::string(error.what()).find("hunter22"), std::string::npos) << error.what();
        }
    }
}

TEST(SqlScript, SplitsOnlyBetweenStatements) {
    const struct {
        const char* script;
        QStringList statements;
    } cases[] = {
        {"CREATE TABLE a (x);\n-- a comment; with a semicolon\nCREATE TABLE b (y);",
         {"CREATE TABLE a (x)", "CREATE TABLE b (y)"}},
        {"INSERT INTO [a;b] VALUES ('x;''y', \"c;d\"); /* ; */ SELECT 1",
         {"INSERT INTO [a;b] VALUES ('x;''y', \"c;d\")", "SELECT 1"}},
        {"CREATE TRIGGER t AFTER DELETE ON a BEGIN DELETE FROM b; SELECT CASE WHEN 1 THEN 2 END; END; SELECT "
         "2;",
         {"CREATE TRIGGER t AFTER DELETE ON a BEGIN DELETE FROM b; SELECT CASE WHEN 1 THEN 2 END; END",
          "SELECT 2"}},
        {"CREATE FUNCTION f() RETURNS trigger AS $$ BEGIN DELETE FROM b; RETURN NULL; END $$;\n"
         "CREATE TRIGGER t AFTER DELETE ON a FOR EACH ROW EXECUTE FUNCTION f();",
         {"CREATE FUNCTION f() RETURNS trigger AS $$ BEGIN DELETE FROM b; RETURN NULL; END $$",
          "CREATE TRIGGER t AFTER DELETE ON a FOR EACH ROW EXECUTE FUNCTION f()"}},
        {"SELECT $body$ ; $$ ; $body$; SELECT $1", {"SELECT $body$ ; $$ ; $body$", "SELECT $1"}},
        {"  ;\n-- only comments\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitSqlScript(QString::fromUtf8(c.script)), c.statements) << c.script;
}

TEST(DatabaseError, PostgresCodesArePackedAsTheServerDoes) {
    // ERRCODE_INVALID_PASSWORD and ERRCODE_UNIQUE_VIOLATION as the server's headers give them
    EXPECT_EQ(postgresErrorNumber("28P01"), 16908802);
    EXPECT_EQ(postgresErrorNumber("23505"), 83906754);
    for (const char* state : {"28P01", "08001", "42P07", "3D000", "23505"})
        EXPECT_EQ(postgresSqlState(postgresErrorNumber(state)), state);
    EXPECT_EQ(postgresErrorNumber("bad"), 0);
}

} // namespace
} // namespace zep
