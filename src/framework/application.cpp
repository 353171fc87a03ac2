#include "framework/application.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <iostream>
#include <stdexcept>

namespace {

TErrorBoxHook& ErrorBoxHook() {
    static TErrorBoxHook hook;
    return hook;
}

// Without a hook (a tool, a test that set none) the error still reaches someone.
void WriteToStandardError(const std::string& title, const std::string& text) {
    std::cerr << title << ": " << text << std::endl;
}

} // namespace

void ProcessMessages() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::string ApplicationTitle(std::string_view programFileName) {
    std::string title(programFileName.substr(0, programFileName.find('.')));
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z')
        title[0] = static_cast<char>(title[0] - 'a' + 'A');
    for (size_t i = 1; i < title.size(); ++i) {
        if (title[i] >= 'A' && title[i] <= 'Z')
            title[i] = static_cast<char>(title[i] - 'A' + 'a');
    }
    return title;
}

std::string ApplicationTitle() {
    const QString program = QCoreApplication::instance()
                                ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                : QStringLiteral("Orvane");
    return ApplicationTitle(program.toStdString());
}

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

void SetErrorBoxHook(TErrorBoxHook hook) {
    ErrorBoxHook() = std::move(hook);
}

void ShowException(const std::exception& error) {
    const std::string title = ApplicationTitle();
    const std::string text = ErrorBoxText(error.what());
    if (ErrorBoxHook())
        ErrorBoxHook()(title, text);
    else
        WriteToStandardError(title, text);
}

bool RunHandler(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(std::runtime_error("Unknown error"));
    }
    return false;
}
