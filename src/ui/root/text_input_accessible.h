#pragma once

#include <QAccessibleObject>
#include <QPointer>
#include <QStringList>

class QQuickItem;

// What assistive technology reads of a single-line text input. Left to the toolkit, an
// input that masks its characters (a password) reports its typed text in clear to
// every accessibility client of the session, and no name at all. Here every input is
// named (its accessible name, else its hint), and while it masks its characters its
// text reads as the mask characters only. Whether it masks is asked at every reading,
// so an input that becomes a password one after it was first read is masked as well.
//
// Assistive technology can also give it the focus and put text into it, as into any
// input.
class TextInputAccessible : public QAccessibleObject,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface,
                            public QAccessibleActionInterface {
public:
    explicit TextInputAccessible(QQuickItem *input);

    // Puts this interface in front of the toolkit's for every text input read from now
    // on; once per process, before the first view is loaded.
    static void install();

    // QAccessibleInterface
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    QAccessible::Role role() const override { return QAccessible::EditableText; }
    QAccessible::State state() const override;
    QRect rect() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTextInterface, over the masked text
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // QAccessibleEditableTextInterface, on the input's own text
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

    // QAccessibleActionInterface: the focus
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QQuickItem *input() const;
    bool masks() const;

    QPointer<QQuickItem> _input;
};
