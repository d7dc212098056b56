/*
 * Checks how TIniFile finds and parses settings in files the tests write to a scratch directory.
 * The fixture helpers overwrite one file and then read it through a fresh TIniFile, so each case
 * sees only its own bytes. The cases cover string lookup, missing files and directories, the
 * 2047-character cut, huge or random input, reading each section once per reader, and integer and
 * float parsing. The float cases run under the C locale and under decimal-comma locales.
 */
#include "platform/ini_file.h"

#include <clocale>
#include <cstdlib>
#include <optional>
#include <langinfo.h>
#include <locale.h>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/scratch_directory.h"

namespace {

using namespace std::string_literals;

// Every read here passes this as the default, so getting it back means the key was not found; an
// empty string is a value that was found.
const std::string kMissing = "<default>";

class IniFileTest : public ::testing::Test {
protected:
    // A new reader per call matters, because a reader keeps a section from its first read and
    // would otherwise answer from an earlier case.
    std::string Value(const std::string& content, const std::string& section = "setup",
                      const std::string& key = "lod") {
        WriteFileBytes(path_, content);
        return TIniFile(path_).ReadString(section, key, kMissing);
    }
    // The default -7 is what no successful case expects, so a refused parse cannot pass as a real
    // value.
    int32_t Integer(const std::string& value) {
        WriteFileBytes(path_, "[setup]\nv=" + value + "\n");
        return TIniFile(path_).ReadInteger("setup", "v", -7);
    }
    double Float(const std::string& value) {
        WriteFileBytes(path_, "[setup]\nv=" + value + "\n");
        return TIniFile(path_).ReadFloat("setup", "v", -7.0);
    }

    ScratchDirectory dir_;
    // Members are initialised in declaration order, so dir_ exists before its File names the path.
    std::string path_ = dir_.File("test.ini");
};

struct LookupCase {
    std::string content;
    std::string expected;
};

TEST_F(IniFileTest, FindsValuesAsTheProfileRulesSay) {
    // Literals holding a NUL use the s suffix; a plain literal would stop at the first NUL when
    // made into a std::string. Trace for "lod=  ' 3 '  ": trimming leaves "' 3 '", and removing
    // the quotes gives " 3 ".
    const std::vector<LookupCase> cases = {
        {"[setup]\nlod=5\n", "5"},
        {"[SeTuP]\nLOD=5", "5"},
        {"  [ setup ]  \n  lod  =   5  \n", "5"},
        {"[setup]\n\tlod\t=\t5\t\n", "5"},
        {"[setup] trailing words\nlod=5\n", "5"},
        {"[setup]\nlod= a  b \n", "a  b"},
        {"[setup]\nlod=a=b\n", "a=b"},
        {"[setup]\nlod=5 ; not a comment here\n", "5 ; not a comment here"},
        // One pair of matching enclosing quotes goes, and only that.
        {"[setup]\nlod='3'\n", "3"},
        {"[setup]\nlod=\"3\"\n", "3"},
        {"[setup]\nlod=  ' 3 '  \n", " 3 "},
        {"[setup]\nlod=\"'3'\"\n", "'3'"},
        {"[setup]\nlod='3\"\n", "'3\""},
        {"[setup]\nlod=''\n", ""},
        {"[setup]\nlod='\n", "'"},
        // A key that is there with nothing after "=" is an empty value, not a missing key.
        {"[setup]\nlod=\n", ""},
        {"[setup]\nlod=   \n", ""},
        {"[setup]\r\nlod=7\r\n", "7"},
        {"[setup]\rlod=7\r", "7"},
        {"\xEF\xBB\xBF[setup]\nlod=7", "7"},
        {"[setup]\nlod=1\nlod=2\n", "1"},
        {"[setup]\nlodx=1\nlo=2\nlod\nlod5\nlod=6\n", "6"},
        {"[other]\nlod=1\n[setup]\nlod=2\n[other]\nlod=3\n", "2"},
        {"[setup]\n;lod=1\n   ; lod=2\nlod=3\n", "3"},
        {"[setup]\nlo\0d=1\nlod=2\n"s, "2"},
        {"[setup]\nlod=1\0 2\n"s, "1\0 2"s},
        // Not found:
        {"lod=5\n[setup]\n", kMissing},
        {"[other]\nlod=5\n[setup]\nfog=1\n", kMissing},
        {"[setup]\n;lod=5\n", kMissing},
        {"[setup\nlod=5\n", kMissing},
        {"[set\0up]\nlod=5\n"s, kMissing},
        {"[setupx]\nlod=5\n", kMissing},
        {"[setup]\nlod 5\n", kMissing},
        // Only the first section of a name is searched.
        {"[setup]\nfog=1\n[setup]\nlod=2\n", kMissing},
        {"", kMissing},
    };
    for (const LookupCase& c : cases) {
        // Printing the content names the failing case even when it holds \r or \0.
        EXPECT_EQ(Value(c.content), c.expected) << "file: " << ::testing::PrintToString(c.content);
    }
}

TEST_F(IniFileTest, MissingFileOrDirectoryGivesTheDefault) {
    EXPECT_EQ(TIniFile(dir_.File("none.ini")).ReadString("setup", "lod", kMissing), kMissing);
    // A directory under an ini name must give the default rather than fail the read.
    ASSERT_EQ(mkdir(dir_.File("dir.ini").c_str(), 0755), 0);
    EXPECT_EQ(TIniFile(dir_.File("dir.ini")).ReadInteger("setup", "lod", 3), 3);
    // Reading never creates the file.
    struct stat info {};
    // A nonzero result from stat means the path is still absent.
    EXPECT_NE(stat(dir_.File("none.ini").c_str(), &info), 0);
}

TEST_F(IniFileTest, ValuesAreCutTo2047Characters) {
    const std::string longText(3000, 'x');
    // 3000 characters come back as the first 2047; with quotes, the quotes go first and the cut
    // still gives 2047.
    EXPECT_EQ(Value("[setup]\nlod=" + longText + "\n"), std::string(2047, 'x'));
    EXPECT_EQ(Value("[setup]\nlod='" + longText + "'\n"), std::string(2047, 'x'));
    // The 5000 trailing spaces are trimmed, so the quotes still match and are removed.
    EXPECT_EQ(Value("[setup]\nlod=\"" + std::string(2047, 'y') + "\"" + std::string(5000, ' ') + "\n"),
              std::string(2047, 'y'));
    // The quotes are recognised on the whole value, however long.
    EXPECT_EQ(Value("[setup]\nlod='" + std::string(100000, 'z') + "\n"), "'" + std::string(2046, 'z'));
    // Exactly 2047 characters come back whole, so the cut starts at 2048.
    EXPECT_EQ(Value("[setup]\nlod=" + std::string(2047, 'w') + "\n"), std::string(2047, 'w'));
}

TEST_F(IniFileTest, HugeLinesAndJunkDoNotHideOrInventKeys) {
    const std::string megabyte(1 << 20, 'q');
    EXPECT_EQ(Value("[setup]\njunk=" + megabyte + "\nlod=5\n"), "5");
    EXPECT_EQ(Value("[setup]\n" + megabyte + "\nlod=5\n"), "5");
    EXPECT_EQ(Value("[" + megabyte + "]\nlod=5\n[setup]\nlod=6\n"), "6");
    EXPECT_EQ(Value("[setup]\n" + std::string(1 << 20, ' ') + "lod" + std::string(1 << 20, ' ') + "=5\n"), "5");
    EXPECT_EQ(Value("[setup]\nlod=" + megabyte), std::string(2047, 'q'));

    // A fixed seed gives the same junk on every run, so a failure can be repeated.
    std::mt19937 random(12345);
    std::string junk(256 * 1024, '\0');
    for (char& c : junk) c = static_cast<char>(random());
    EXPECT_EQ(Value(junk), kMissing);
    // The newline ends whatever line the junk left open, so [setup] starts a line of its own.
    EXPECT_EQ(Value(junk + "\n[setup]\nlod=5\n"), "5");
    WriteFileBytes(path_, junk);
    EXPECT_EQ(TIniFile(path_).ReadInteger("setup", "lod", 3), 3);
    EXPECT_EQ(TIniFile(path_).ReadFloat("setup", "lod", 0.25), 0.25);
}

// A section is read once, on its first read: the file changed afterwards
// changes nothing for the same reader. Keys too long or too many to keep
// from that read are still found, each by a read of its own.
TEST_F(IniFileTest, ASectionIsReadOnceAndEveryKeyIsStillFound) {
    std::string many = "[setup]\n";
    // The values are k*7, so key1 gives 7, key5 gives 35 and key2999 gives 20993.
    for (int k = 0; k < 3000; ++k) many += "key" + std::to_string(k) + "=" + std::to_string(k * 7) + "\n";
    const std::string longKey(5000, 'k');
    many += longKey + "=long\nKEY5=not the first\n[other]\nkey1=elsewhere\n";
    WriteFileBytes(path_, many);
    const TIniFile settings(path_);
    // This first read, in other letter case, is the one that takes in the whole setup section.
    EXPECT_EQ(settings.ReadString("SETUP", "Key1", kMissing), "7");
    WriteFileBytes(path_, "[setup]\nkey2=changed\n");
    // The file now says "changed", but the kept section still answers 14.
    EXPECT_EQ(settings.ReadString("setup", "key2", kMissing), "14");
    EXPECT_EQ(settings.ReadString("setup", "key5", kMissing), "35");
    EXPECT_EQ(settings.ReadString("setup", "nokey", kMissing), kMissing);
    // The file is restored because keys not kept from the first read, and the other section, are
    // read from the file again.
    WriteFileBytes(path_, many);
    EXPECT_EQ(settings.ReadString("setup", "key2999", kMissing), "20993");
    EXPECT_EQ(settings.ReadString("setup", longKey, kMissing), "long");
    EXPECT_EQ(settings.ReadString("other", "key1", kMissing), "elsewhere");
}

struct IntegerCase {
    std::string value;
    int32_t expected;
};

TEST_F(IniFileTest, ReadsDecimalAndHexadecimalIntegers) {
    // Decimal and hexadecimal (0x, 0X or $) must fit in 32 bits. Leading spaces left inside quotes
    // are accepted, but a trailing space is refused. A sign before hex is refused, and leading
    // zeros do not count towards overflow.
    const std::vector<IntegerCase> cases = {
        {"5", 5},           {"+5", 5},          {"-5", -5},         {"00012", 12},
        {"'   5'", 5},      {"0x10", 16},       {"0X10", 16},       {"$1F", 31},
        {"$1f", 31},        {"0x0000000010", 16}, {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},       {"0x7FFFFFFF", 2147483647},
        // Everything else is the default.
        {"", -7},           {"abc", -7},        {"5a", -7},         {"1.5", -7},
        {"1e3", -7},        {"-", -7},          {"+", -7},          {"0x", -7},
        {"$", -7},          {"0xG", -7},        {"-0x10", -7},      {"--5", -7},
        {"'5 '", -7},       {"2147483648", -7}, {"-2147483649", -7}, {"0x80000000", -7},
        {"99999999999999999999", -7},           {"0x1000000000000000F", -7},
        {"5\0"s, -7},
    };
    for (const IntegerCase& c : cases) {
        EXPECT_EQ(Integer(c.value), c.expected) << "value: " << ::testing::PrintToString(c.value);
    }
}

struct FloatCase {
    std::string value;
    double expected;
};

TEST_F(IniFileTest, ReadsDecimalFloatsWithThePointInTheCLocale) {
    // Setting LC_ALL to C fixes the point as the separator, whatever the user's environment holds.
    ScopedEnvironment all("LC_ALL", "C");
    const std::vector<FloatCase> cases = {
        {"0.5", 0.5},     {"-0.5", -0.5},   {"+2", 2.0},       {".5", 0.5},      {"5.", 5.0},
        {"1e3", 1000.0},  {"1E-2", 0.01},   {"2.5e+1", 25.0},  {"'  0.25  '", 0.25},
        {"1e300", 1e300}, {"0.1", 0.1},     {"1e-400", 0.0},
        // Not entirely a decimal number: the default.
        {"", -7.0},       {"0,5", -7.0},    {"abc", -7.0},     {"0x1p3", -7.0},  {"inf", -7.0},
        {"-infinity", -7.0}, {"nan", -7.0}, {"1e", -7.0},      {"e5", -7.0},     {".", -7.0},
        {"-", -7.0},      {"1.5.2", -7.0},  {"1 5", -7.0},     {"1e400", -7.0},  {"-1e400", -7.0},
        {"1e5x", -7.0},   {"0.5\0"s, -7.0},
    };
    for (const FloatCase& c : cases) {
        EXPECT_EQ(Float(c.value), c.expected) << "value: " << ::testing::PrintToString(c.value);
    }
}

// Whether the environment's regional settings can name a locale with a decimal comma here.
bool HasCommaLocale(const char* name) {
    // Only the numeric category is built, from no base locale. A failure means the locale is not
    // installed.
    locale_t locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return false;
    // The radix character is compared to a comma, and the locale is freed before returning.
    const bool comma = std::string(nl_langinfo_l(RADIXCHAR, locale)) == ",";
    freelocale(locale);
    return comma;
}

TEST_F(IniFileTest, ReadsFloatsWithTheUsersDecimalComma) {
    // Both environments below need an installed comma locale, so the test is skipped unless both
    // exist.
    if (!HasCommaLocale("de_DE.UTF-8") || !HasCommaLocale("fr_FR.UTF-8")) {
        GTEST_SKIP() << "no decimal-comma locale installed (Debian package locales-all)";
    }
    struct Environment {
        std::optional<std::string> numeric;
        std::optional<std::string> lang;
    };
    // The first entry sets LC_NUMERIC with LANG as C. The second leaves LC_NUMERIC unset so that
    // LANG names the locale. LC_ALL is unset so it cannot override either one.
    for (const Environment& environment : {Environment{"de_DE.UTF-8", "C"}, Environment{std::nullopt, "fr_FR.UTF-8"}}) {
        ScopedEnvironment all("LC_ALL", std::nullopt);
        ScopedEnvironment numeric("LC_NUMERIC", environment.numeric);
        ScopedEnvironment lang("LANG", environment.lang);
        EXPECT_EQ(Float("0,5"), 0.5);
        EXPECT_EQ(Float("-1,25e1"), -12.5);
        EXPECT_EQ(Float(",5"), 0.5);
        // Under a comma locale the point is refused, and so is a trailing extra comma.
        EXPECT_EQ(Float("0.5"), -7.0);
        EXPECT_EQ(Float("0,5,"), -7.0);
    }
    // The process's own locale stays as it was.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // strtod still takes a point, which shows the reads left the C numeric locale in place.
    EXPECT_EQ(std::strtod("0.5", nullptr), 0.5);
}

}  // namespace
