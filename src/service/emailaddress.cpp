#include "service/emailaddress.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <memory>
#include <pcre2.h>

namespace {

struct CodeDeleter
{
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};

struct MatchDataDeleter
{
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// Compiled once for the whole process; a compiled pattern may be shared between threads as
// long as each match has match data of its own.
const pcre2_code* addressPattern()
{
    static const std::unique_ptr<pcre2_code, CodeDeleter> code = [] {
        // After the range "0-9" a hyphen cannot start another range, so PCRE2 reads the last
        // class as letters, digits, "-" and ".". "$" is the very end of the text: by default
        // it would also match before a final line break.
        static const char pattern[] =
            R"(^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$)";
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        return std::unique_ptr<pcre2_code, CodeDeleter>(
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                          PCRE2_UTF | PCRE2_DOLLAR_ENDONLY, &errorCode, &errorOffset, nullptr));
    }();
    return code.get();
}

} // namespace

bool isValidEmailAddress(const QString& address)
{
    const pcre2_code* code = addressPattern();
    if (!code)
        return false;
    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> matchData(
        pcre2_match_data_create_from_pattern(code, nullptr));
    if (!matchData)
        return false;
    const QByteArray subject = address.toUtf8();
    const int result = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.constData()),
                                   static_cast<PCRE2_SIZE>(subject.size()), 0, PCRE2_NOTEMPTY,
                                   matchData.get(), nullptr);
    return result > 0;
}
