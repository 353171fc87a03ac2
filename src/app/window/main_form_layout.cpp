// The main window's controls: positions, captions, fonts and colours of the window
// description. Positions are those of the 96-dpi layout at the default size; a larger
// window lets the editor, the trace and the address list grow, and the status line follows
// the bottom edge.
#include "app/core/builtin_template.h"
#include "app/window/Main.h"
#include "app/window/editor_text.h"
#include "app/window/font_mapping.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabBar>
#include <QTextDocument>

namespace {

const QString MinchoP = QStringLiteral("ＭＳ Ｐ明朝");
const QString Mincho = QStringLiteral("ＭＳ 明朝");
const QString GothicP = QStringLiteral("ＭＳ Ｐゴシック");
const QString Terminal = QStringLiteral("Terminal");

constexpr int StatusLineHeight = 25;
// The client area of the 506 x 481 window with its frame.
constexpr int DefaultWidth = 498;
constexpr int DefaultHeight = 454;

template <typename Widget> Widget* Make(QWidget* parent, const char* name) {
    auto* widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

} // namespace

void TMainForm::CreateControls() {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Orvane"));
    setFont(MappedFont(MinchoP, 19));
    resize(DefaultWidth, DefaultHeight);
    // Smaller than that, the controls of the window description would overlap.
    setMinimumSize(DefaultWidth, DefaultHeight);
    move(161, 12);

    Button1 = Make<QPushButton>(this, "Button1");
    Button1->setText(tr("ブラウザで確認"));

    Button2 = Make<QPushButton>(this, "Button2");
    Button2->setText(tr("設定"));

    Button3 = Make<QPushButton>(this, "Button3");
    Button3->setText(tr("転送"));

    Label2 = Make<QLabel>(this, "Label2");
    Label2->setText(QStringLiteral("Orvane Version 1.03"));
    QFont versionFont = MappedFont(GothicP, 19);
    versionFont.setBold(true);
    Label2->setFont(versionFont);
    SetColour(Label2, QPalette::WindowText, QColor(0xFF, 0x00, 0x00));
    Label2->adjustSize();

    // The tab control: the tabs on top of a sheet that holds the editor.
    auto* tabSheet = Make<QFrame>(this, "TabSheet");
    tabSheet->setFrameShape(QFrame::StyledPanel);
    TabControl1 = Make<QTabBar>(this, "TabControl1");
    TabControl1->setFont(MappedFont(MinchoP, 15));
    TabControl1->setDrawBase(false);
    TabControl1->setExpanding(false);
    TabControl1->addTab(tr("接続開始"));
    TabControl1->addTab(tr("接続終了"));
    TabControl1->setCurrentIndex(0);

    Memo1 = Make<QPlainTextEdit>(this, "Memo1");
    Memo1->setFont(MappedFont(Terminal, 19));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(false); // the Tab key inserts a tab character
    SetEditorText(*Memo1, QString::fromStdString(BuiltinTemplate()));

    Memo2 = Make<QPlainTextEdit>(this, "Memo2");
    Memo2->setReadOnly(true);
    Memo2->setFont(MappedFont(Terminal, 19));
    SetColour(Memo2, QPalette::Base, palette().color(QPalette::Button));
    Memo2->setPlainText(tr("☆組み込み文字列\n"
                           "%I   .....自分のIPアドレス\n"
                           "%D   .....日付\n"
                           "%T   .....時間"));
    // Four lines of the 19 px cell in the 81 px memo: the frame and a 1 px margin leave room
    // for nothing more, as in the edit control the window was designed with.
    Memo2->document()->setDocumentMargin(1);

    Panel1 = Make<TStatusLine>(this, "Panel1");
    Panel1->setText(QStringLiteral("Talvor !!  "));
    Panel1->setToolTip(Panel1->text());
    Panel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Panel1->setFrameShape(QFrame::NoFrame);
    QFont statusFont = MappedFont(Mincho, 16);
    statusFont.setBold(true);
    Panel1->setFont(statusFont);
    SetColour(Panel1, QPalette::WindowText, QColor(0x00, 0x00, 0xFF));

    Edit1 = Make<QLineEdit>(this, "Edit1");
    Edit1->setFont(MappedFont(MinchoP, 15));

    Label3 = Make<QLabel>(this, "Label3");
    Label3->setText(QStringLiteral("%S ......"));
    Label3->adjustSize();

    ListBox1 = Make<QListWidget>(this, "ListBox1");
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setFont(MappedFont(GothicP, 16));
    ListBox1->setUniformItemSizes(true);
    SetColour(ListBox1, QPalette::Base, QColor(0x00, 0x00, 0x00));
    SetColour(ListBox1, QPalette::Text, QColor(0x00, 0xFF, 0x00));
    auto* designItem = new QListWidgetItem(QStringLiteral("255.255.255.255"), ListBox1);
    designItem->setSizeHint(QSize(0, 16));

    Button4 = Make<QPushButton>(this, "Button4");
    Button4->setText(tr("更新"));
    // The caption is one word or a symbol in the 41 px button; the tooltip says what it does.
    Button4->setToolTip(tr("アドレスの一覧を更新し、公開アドレスを問い合わせます"));
    Button4->setFont(MappedFont(MinchoP, 16));

    Edit2 = Make<QLineEdit>(this, "Edit2");
    Edit2->setText(QStringLiteral("0"));

    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, TabControl1);
    setTabOrder(TabControl1, Memo1);
    setTabOrder(Memo1, Memo2);
    setTabOrder(Memo2, Edit1); // the status line takes no focus
    setTabOrder(Edit1, ListBox1);
    setTabOrder(ListBox1, Button4);
    setTabOrder(Button4, Edit2);
    LayOutControls();
}

void TMainForm::LayOutControls() {
    // What the window has beyond its default size: the editor takes two thirds of the extra
    // height, the address list the rest; everything below the editor moves down with it.
    const int wider = std::max(0, width() - DefaultWidth);
    const int taller = std::max(0, height() - DefaultHeight);
    const int editorGrowth = taller * 2 / 3;
    const int listGrowth = taller - editorGrowth;
    const int below = editorGrowth; // the shift of the controls under the editor

    const int tabHeight = TabControl1->sizeHint().height();
    TabControl1->setGeometry(0, 0, 497 + wider, tabHeight);
    if (auto* tabSheet = findChild<QFrame*>(QStringLiteral("TabSheet")))
        tabSheet->setGeometry(0, tabHeight - 1, 497 + wider, 233 - (tabHeight - 1) + editorGrowth);
    const int editorTop = std::max(26, tabHeight + 2);
    Memo1->setGeometry(4, editorTop, 489 + wider, 229 - editorTop + editorGrowth);

    Button3->setGeometry(8, 240 + below, 225, 25);
    Button2->setGeometry(240, 240 + below, 97, 25);
    Button1->setGeometry(344, 240 + below, 145, 25);
    Memo2->setGeometry(0, 272 + below, 497 + wider, 81);
    Label3->move(8, 360 + below);
    Edit1->setGeometry(88, 358 + below, 145, 23);
    Label2->move(8, 384 + below);
    ListBox1->setGeometry(248, 360 + below, 201 + wider, 49 + listGrowth);
    Button4->setGeometry(448 + wider, 360 + below, 41, 33);
    Edit2->setGeometry(456 + wider, 392 + below, 25, 27);
    Panel1->setGeometry(0, height() - StatusLineHeight, width(), StatusLineHeight);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (Panel1 != nullptr)
        LayOutControls();
}
