#pragma once
// A read-only profile (INI) file reader. Section and key names match without
// regard to case; a value is the text after "=" with surrounding blanks and
// one pair of enclosing quotes removed, at most 2047 characters. A section is
// read once, on its first read, and its keys kept (a bounded number of them:
// a key beyond that is looked for on its own).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class TIniFile {
public:
    // Neither opens nor creates the file.
    explicit TIniFile(std::string fileName);

    std::string ReadString(const std::string& section, const std::string& ident,
                           const std::string& defaultValue) const;
    // Decimal with optional sign, or hexadecimal after "0x", "0X" or "$";
    // anything else gives the default.
    int32_t ReadInteger(const std::string& section, const std::string& ident,
                        int32_t defaultValue) const;
    // A decimal number with the user's locale's decimal separator; anything
    // that is not entirely such a number gives the default.
    double ReadFloat(const std::string& section, const std::string& ident,
                     double defaultValue) const;

private:
    static constexpr std::size_t kMaxKeyLength = 2047;
    static constexpr std::size_t kMaxCachedKeys = 1024;
    struct TSection {
        std::map<std::string, std::string> Values;  // by key folded to lower case
        bool Complete = true;                       // every key of the section is in Values
    };
    const TSection& Section(const std::string& section) const;

    std::string fileName_;
    mutable std::map<std::string, TSection> sections_;  // by name folded to lower case
};
