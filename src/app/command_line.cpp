/*
 * Picks the page from any O, else any C, anywhere in the first argument; O wins over C, so "oc"
 * asks for the open page.
 */
#include "app/command_line.h"

#include "framework/ascii.h"

#include <algorithm>

std::optional<TPublishedPage> UnattendedPage(std::string_view firstArgument) {
    const auto contains = [firstArgument](char letter) {
        return std::any_of(firstArgument.begin(), firstArgument.end(),
                           [letter](char c) { return AsciiUpper(c) == letter; });
    };
    if (contains('O'))
        return TPublishedPage::Open;
    if (contains('C'))
        return TPublishedPage::Close;
    return std::nullopt;
}
