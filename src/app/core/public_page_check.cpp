#include "app/core/public_page_check.h"

#include "app/modules/helper_module.h"
#include "framework/exception.h"
#include "framework/translated_text.h"

#include <QUrl>

namespace {

// The module's entry, or nullptr with the reason; looked up once.
TPageFetchEntry PageFetchEntry(std::string& reason) {
    static std::string loadError;
    static const auto entry = reinterpret_cast<TPageFetchEntry>(
        HelperModuleEntry(PageFetchModuleName, PageFetchEntryName, loadError));
    reason = loadError;
    return entry;
}

} // namespace

TFetchedPage FetchPageThroughModule(const std::string& url, int maxRedirects, int timeoutSeconds) {
    std::string reason;
    const TPageFetchEntry entry = PageFetchEntry(reason);
    if (entry == nullptr)
        throw Exception(
            FillIn(TrText("PublicPageCheck", "The public page check cannot run: %1"), {reason}));
    TFetchedPage page;
    entry(url, maxRedirects, timeoutSeconds, page);
    return page;
}

std::optional<std::string> ServedPageFault(const std::string& url, const std::string& body,
                                           const std::string& page, const std::string& address) {
    const bool showsAddress = !address.empty() && page.find(address) != std::string::npos;
    if (showsAddress) {
        if (body.find(address) != std::string::npos)
            return std::nullopt;
        return FillIn(TrText("PublicPageCheck", "The page at %1 does not show the published "
                                                "address %2 (%3 bytes served)"),
                      {url, address, std::to_string(body.size())});
    }
    if (body == page)
        return std::nullopt;
    return FillIn(TrText("PublicPageCheck", "The page at %1 is not the page that was published "
                                            "(%2 bytes published, %3 bytes served)"),
                  {url, std::to_string(page.size()), std::to_string(body.size())});
}

std::optional<std::string> PublicPageFault(const std::string& url, const std::string& page,
                                           const std::string& address, int timeoutSeconds,
                                           const TPageFetcher& fetch) {
    const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return FillIn(
            TrText("PublicPageCheck", "The public address %1 is no http:// or https:// address"),
            {url});
    const TFetchedPage fetched = fetch(url, MaxPublicPageRedirects, timeoutSeconds);
    if (!fetched.Fetched)
        return fetched.Fault;
    return ServedPageFault(url, fetched.Body, page, address);
}
