#pragma once

#include "app/core/publish_record.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The command that Orvane.INI's [Unattended] AfterPublish names, run after every
// unattended publish and every unattended failure. It is started directly, never through
// a shell: its words are split by SplitCommand, and the outcome reaches it only through its
// environment, never by interpolation into the command line:
//   ORVANE_RESULT   published | failed (also when the page went out but a check found it
//                   not served as sent)
//   ORVANE_ADDRESS  the address the page showed (empty when the run got that far)
//   ORVANE_PAGE     open | close
//   ORVANE_MESSAGE  the error's text (empty after a publish)
namespace after_publish {

// How long Orvane waits for the command before it kills it.
constexpr std::chrono::seconds HookTimeLimit{30};

// Splits a command into its words (pure). Blanks and tabs separate words; '...' keeps its
// text as it is; "..." keeps its text but for \" and \\, which give " and \; a backslash
// outside quotes keeps the next character. Quotes join with the text beside them
// (a"b c"d is one word). Nothing when a quote is left open or a backslash ends the text.
std::optional<std::vector<std::string>> SplitCommand(std::string_view command);

// The four variables for the record, as NAME=value.
std::vector<std::string> HookEnvironment(const TPublishRecord& record);

// The program is named by an absolute path, or by a bare name found in PATH's absolute
// folders; a relative path, and a program file or folder that others than its owner and
// root may change, are refused with a sentence that says so (nothing runs).
//
// Runs the command with the process's environment plus the record's variables (without
// what `orvane watch` hands to its own run: HandedAddressVariable, NotifiedByWatchVariable)
// and waits
// for it, at most `timeLimit` (then kills it and whatever it started: it runs contained,
// child_process.h). Its output reaches Orvane's stderr through a pipe. Nothing when it ran
// and exited with status 0; otherwise a sentence that says what went wrong, for stderr.
std::optional<std::string> RunHook(std::string_view command, const TPublishRecord& record,
                                   std::chrono::milliseconds timeLimit = HookTimeLimit);

} // namespace after_publish
