#include "app/public_page_check.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <memory>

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
                                           const std::string& address, int timeoutSeconds) {
    const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return "The public address " + url + " is no http:// or https:// address";

    QNetworkAccessManager manager;
    // As a browser: on to where the server points, but never from https down to http.
    manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkRequest request(target);
    request.setMaximumRedirectsAllowed(MaxPublicPageRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Cache-Control", "no-cache");
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));

    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
        loop.quit();
    });
    if (timeoutSeconds > 0)
        deadline.start(std::chrono::seconds(timeoutSeconds));
    if (!reply->isFinished())
        loop.exec();

    if (timedOut)
        return "The page at " + url + " did not arrive within " + std::to_string(timeoutSeconds) +
               " s";
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError) {
        const std::string reason =
            status.toInt() >= 400 ? "HTTP " + std::to_string(status.toInt()) + " " +
                                        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute)
                                            .toString()
                                            .toStdString()
                                  : reply->errorString().toStdString();
        return "The page at " + url + " could not be fetched (" + reason + ")";
    }
    const QByteArray body = reply->readAll();
    return ServedPageFault(url, body.toStdString(), page, address);
}
