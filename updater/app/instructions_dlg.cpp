#include "updater/app/instructions_dlg.h"

#include <QFontMetrics>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextDocument>
#include <QPushButton>

#include "updater/app/dialog_units.h"

namespace irtouch::updater {

CAboutDlg::CAboutDlg(QWidget* parent, int dpiY) : QDialog(parent) {
    setWindowTitle(kInstructionsCaption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const QFont font = DialogFont("MS Shell Dlg", 8, dpiY);
    setFont(font);
    const DialogBaseUnits units = BaseUnitsOf(font);
    setFixedSize(units.ToPixelsX(316), units.ToPixelsY(183));

    // Template order: the OK button first, so it has the focus when the dialog opens.
    auto* ok = new QPushButton("OK", this);
    ok->setGeometry(units.ToPixels(132, 162, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    m_edit = new QTextEdit(this);
    m_edit->setObjectName(QString::number(kInstructionsEditId));
    m_edit->setGeometry(units.ToPixels(7, 7, 302, 140));
    m_edit->setReadOnly(true);
    // Lines run on to the right rather than wrap; the box has no scroll bars of its own.
    m_edit->setLineWrapMode(QTextEdit::NoWrap);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab stops every 32 dialog units, as in every multi-line edit of a dialog.
    m_edit->setTabStopDistance(units.ToPixelsX(32));
    // An edit control keeps its text close to its border.
    m_edit->document()->setDocumentMargin(2);
    m_edit->setAcceptRichText(false);
    m_edit->setPlainText(kInstructionsText);
    // An edit control's lines are as tall as its font, with no leading between them; the text
    // layout would otherwise round each line up and push the last one onto the border.
    QTextCursor all(m_edit->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat lines;
    lines.setLineHeight(QFontMetrics(font).height(), QTextBlockFormat::FixedHeight);
    all.mergeBlockFormat(lines);
    ok->setFocus();
}

}  // namespace irtouch::updater
