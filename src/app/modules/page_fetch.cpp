#include "app/modules/page_fetch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <memory>

TFetchedPage FetchPage(const std::string& url, int maxRedirects, int timeoutSeconds) {
    TFetchedPage result;
    QNetworkAccessManager manager;
    // As a browser: on to where the server points, but never from https down to http.
    manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    request.setMaximumRedirectsAllowed(maxRedirects);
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

    if (timedOut) {
        result.Fault = QCoreApplication::translate("PageFetch", "The page at %1 did not arrive "
                                                                "within %2 s")
                           .arg(QString::fromStdString(url))
                           .arg(timeoutSeconds)
                           .toStdString();
        return result;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError) {
        const std::string reason =
            status.toInt() >= 400 ? "HTTP " + std::to_string(status.toInt()) + " " +
                                        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute)
                                            .toString()
                                            .toStdString()
                                  : reply->errorString().toStdString();
        result.Fault = CouldNotFetch(url, reason);
        return result;
    }
    result.Fetched = true;
    result.Body = reply->readAll().toStdString();
    return result;
}

std::string CouldNotFetch(const std::string& url, const std::string& reason) {
    return QCoreApplication::translate("PageFetch", "The page at %1 could not be fetched (%2)")
        .arg(QString::fromStdString(url), QString::fromStdString(reason))
        .toStdString();
}
