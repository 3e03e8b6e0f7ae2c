#pragma once
// Checks a laid-out window the way a user looks at it: every label, check box and button shows
// its whole text (at least its size hint wide and high), and no two visible controls overlap.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

inline QString LayoutName(const QWidget *w)
{
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                   : w->objectName();
    if (const auto *b = qobject_cast<const QAbstractButton *>(w); b && !b->text().isEmpty())
        return name + QStringLiteral(" \"") + b->text() + QLatin1Char('"');
    if (const auto *l = qobject_cast<const QLabel *>(w); l && !l->text().isEmpty())
        return name + QStringLiteral(" \"") + l->text() + QLatin1Char('"');
    return name;
}

// The controls a user reads or clicks: visible widgets that are not containers of other controls
// (group boxes are checked only for their own caption width). Children of composite widgets
// (scroll bars of a memo, the parts of a status bar) are left to their owner.
inline QList<QWidget *> LayoutControls(QWidget *window)
{
    QList<QWidget *> out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || w->isWindow())
            continue;
        const bool control = qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)
                             || w->inherits("QLineEdit") || w->inherits("QPlainTextEdit")
                             || w->inherits("QComboBox") || w->inherits("QStatusBar") || w->inherits("QMenuBar");
        if (!control)
            continue;
        // Skip the inner parts of composite controls (a status bar's label, a combo box's editor).
        bool inner = false;
        for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (p->inherits("QStatusBar") || p->inherits("QComboBox") || p->inherits("QAbstractScrollArea")
                || p->inherits("QMenuBar"))
                inner = true;
        if (!inner)
            out << w;
    }
    return out;
}

inline QStringList LayoutProblems(QWidget *window)
{
    QStringList problems;
    const QList<QWidget *> controls = LayoutControls(window);
    for (QWidget *w : controls) {
        const bool text = qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w);
        if (!text)
            continue;
        const QSize hint = w->sizeHint();
        if (w->width() < hint.width() || w->height() < hint.height())
            problems << LayoutName(w) + QStringLiteral(" is %1x%2, needs %3x%4")
                                            .arg(w->width()).arg(w->height()).arg(hint.width()).arg(hint.height());
    }
    for (QGroupBox *g : window->findChildren<QGroupBox *>()) {
        if (!g->isVisibleTo(window))
            continue;
        const int caption = g->fontMetrics().horizontalAdvance(g->title()) + 16;
        if (g->width() < caption)
            problems << LayoutName(g) + QStringLiteral(" is too narrow for its caption");
    }
    for (int i = 0; i < controls.size(); ++i) {
        const QRect a(controls.at(i)->mapTo(window, QPoint(0, 0)), controls.at(i)->size());
        if (!window->rect().contains(a))
            problems << LayoutName(controls.at(i)) + QStringLiteral(" reaches outside the window");
        for (int j = i + 1; j < controls.size(); ++j) {
            if (controls.at(i)->isAncestorOf(controls.at(j)) || controls.at(j)->isAncestorOf(controls.at(i)))
                continue;
            const QRect b(controls.at(j)->mapTo(window, QPoint(0, 0)), controls.at(j)->size());
            if (a.intersects(b))
                problems << LayoutName(controls.at(i)) + QStringLiteral(" overlaps ") + LayoutName(controls.at(j));
        }
    }
    return problems;
}
