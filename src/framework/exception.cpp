/*
 * Builds the messages of the framework's file and memo errors: the path replaces %s in a
 * translated template, any reason follows in brackets, and the result becomes the exception's
 * message.
 */
#include "framework/exception.h"

#include "framework/translated_text.h"
std::string FormatMessage(std::string_view pattern, std::string_view argument) {
    std::string result;
    result.reserve(pattern.size() + argument.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Only the pair %s is replaced; a lone % or a trailing one is copied as is, so "a %d %"
        // stays unchanged.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            result += argument;
            ++i;
        } else {
            result += pattern[i];
        }
    }
    return result;
}

namespace {

std::string WithReason(std::string message, const std::string& reason) {
    if (!reason.empty())
        message += " (" + reason + ")";
    return message;
}

} // namespace

EFOpenError::EFOpenError(const std::string& path, const std::string& reason)
    : Exception(
          WithReason(FormatMessage(TrText("Exception", "ﾌｧｲﾙ %s は開けません"), path), reason)) {}

EFCreateError::EFCreateError(const std::string& path, const std::string& reason)
    : Exception(WithReason(FormatMessage(TrText("Exception", "ﾌｧｲﾙ %s を作成できません"), path),
                           reason)) {}

EMemoLimitError::EMemoLimitError(const std::string& detail)
    : Exception(WithReason(TrText("Exception", "文字列の大きさが ﾒﾓ の制限を越えました"), detail)) {
}
