/*
 * Checks a published page on the public web: PublicPageFault rejects addresses that are not http
 * or https with a host, fetches through the given fetcher and compares what came back with
 * ServedPageFault. FetchPageThroughModule is such a fetcher; it loads the helper module on first
 * use and throws Exception when it cannot.
 */
#include "app/public_page_check.h"

#include "framework/application_dir.h"
#include "framework/exception.h"

#include <QUrl>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// The module's entry, or nullptr with the reason. Loaded once and never unloaded: Qt
// Network keeps threads and registered types that outlive a fetch.
TPageFetchEntry PageFetchEntry(std::string& reason) {
    static std::string loadError;
    // The lambda runs once, on the first call, so a failed load is never retried and every later
    // call gets the same reason; after a successful load the reason is empty.
    static const TPageFetchEntry entry = []() -> TPageFetchEntry {
        const std::string folder = ExecutableDirectory();
        std::string path = folder + "../libexec/orvane/" + PageFetchModuleName;
        // The libexec folder next to the program's folder first, then the program's own folder.
        if (::access(path.c_str(), F_OK) != 0)
            path = folder + PageFetchModuleName;
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* error = ::dlerror();
            loadError = error ? error : path + " cannot be loaded";
            return nullptr;
        }
        const auto found = reinterpret_cast<TPageFetchEntry>(::dlsym(handle, PageFetchEntryName));
        if (found == nullptr)
            loadError = path + " lacks " + PageFetchEntryName;
        return found;
    }();
    reason = loadError;
    return entry;
}

} // namespace

TFetchedPage FetchPageThroughModule(const std::string& url, int maxRedirects, int timeoutSeconds) {
    std::string reason;
    const TPageFetchEntry entry = PageFetchEntry(reason);
    if (entry == nullptr)
        throw Exception("The public page check cannot run: " + reason);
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
        return "The page at " + url + " does not show the published address " + address + " (" +
               std::to_string(body.size()) + " bytes served)";
    }
    if (body == page)
        return std::nullopt;
    return "The page at " + url + " is not the page that was published (" +
           std::to_string(page.size()) + " bytes published, " + std::to_string(body.size()) +
           " bytes served)";
}

std::optional<std::string> PublicPageFault(const std::string& url, const std::string& page,
                                           const std::string& address, int timeoutSeconds,
                                           const TPageFetcher& fetch) {
    const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return "The public address " + url + " is no http:// or https:// address";
    const TFetchedPage fetched = fetch(url, MaxPublicPageRedirects, timeoutSeconds);
    if (!fetched.Fetched)
        return fetched.Fault;
    return ServedPageFault(url, fetched.Body, page, address);
}
