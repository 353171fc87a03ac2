#pragma once

#include <QProxyStyle>

// The application's style, except that a password edit shows every character as "*" at
// once (instead of the platform's bullet, or the last character for a moment).
class TPasswordCharStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
