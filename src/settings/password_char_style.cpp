/*
 * Password edits mask with '*' at once; every other hint goes to the wrapped style.
 */
#include "settings/password_char_style.h"

int TPasswordCharStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                  QStyleHintReturn* returnData) const {
    if (hint == SH_LineEdit_PasswordCharacter)
        return '*';
    // Zero delay: no typed character stays visible.
    if (hint == SH_LineEdit_PasswordMaskDelay)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
