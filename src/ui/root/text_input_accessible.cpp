/*
 * Stands between assistive technology and a text input, reading the input's state through its
 * properties at each call and keeping no copy. Once the factory is installed, Qt's accessibility
 * layer obtains one of these objects for a text input. Readings of the text go through the masking
 * range method, while edits work on the input's real text and write it back. The input is held
 * weakly, because a client may still ask after the item is gone.
 */
#include "ui/root/text_input_accessible.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace {

// The mask every character reads as: the one the inputs draw.
constexpr QChar kMask(0x2022);

QAccessibleInterface *textInputFactory(const QString &, QObject *object)
{
    // Null leaves the object to the other factories. The check goes by class name along the
    // inheritance chain, so types built on the text input match as well.
    if (!object || !object->inherits("QQuickTextInput"))
        return nullptr;
    return new TextInputAccessible(static_cast<QQuickItem *>(object));
}

// What the view says of the input for assistive technology (Accessible.name and the
// like, held by the attached object the item owns); empty when it says nothing.
QString attachedText(QQuickItem *item, const char *property)
{
    // Only direct children are searched, as the attached object is a child of the item it
    // describes.
    const auto children = item->children();
    for (QObject *child : children) {
        if (child->inherits("QQuickAccessibleAttached"))
            return child->property(property).toString();
    }
    return {};
}

} // namespace

TextInputAccessible::TextInputAccessible(QQuickItem *input) : QAccessibleObject(input), _input(input) {}

void TextInputAccessible::install()
{
    // A static local is initialised once, so repeated calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(textInputFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

QQuickItem *TextInputAccessible::input() const { return _input.data(); }

// TextInput.Password and TextInput.PasswordEchoOnEdit.
bool TextInputAccessible::masks() const
{
    const int echo = input() ? input()->property("echoMode").toInt() : 0;
    return echo == 2 || echo == 3;
}

QWindow *TextInputAccessible::window() const { return input() ? input()->window() : nullptr; }

QAccessibleInterface *TextInputAccessible::parent() const
{
    if (!input())
        return nullptr;
    // The nearest item that assistive technology sees, else the window.
    for (QQuickItem *p = input()->parentItem(); p; p = p->parentItem()) {
        if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(p))
            return iface;
    }
    return input()->window() ? QAccessible::queryAccessibleInterface(input()->window()) : nullptr;
}

QString TextInputAccessible::text(QAccessible::Text t) const
{
    if (!input())
        return {};
    // Name and value are built here; kinds of text not handled below read as empty.
    switch (t) {
    case QAccessible::Name: {
        // The toolkit keeps the given name of a masking input to itself; the hint says
        // what to type all the same.
        QString name = attachedText(input(), "name");
        // The fallbacks are tried in order, and the first that is not empty wins: accessible name,
        // then hint, then placeholder.
        for (const char *property : {"hint", "placeholderText"}) {
            if (name.isEmpty())
                name = input()->property(property).toString();
        }
        return name;
    }
    case QAccessible::Description:
        return attachedText(input(), "description");
    case QAccessible::Value:
        // Going through the range method keeps the value masked whenever the text is.
        return text(0, characterCount());
    default:
        return {};
    }
}

QAccessible::State TextInputAccessible::state() const
{
    QAccessible::State s;
    if (!input()) {
        // A destroyed input reports itself as invisible, and the remaining flags keep their
        // defaults.
        s.invisible = true;
        return s;
    }
    s.editable = !input()->property("readOnly").toBool();
    s.readOnly = !s.editable;
    s.passwordEdit = masks();
    s.focusable = true;
    s.focused = input()->hasActiveFocus();
    s.disabled = !input()->isEnabled();
    s.invisible = !input()->isVisible();
    return s;
}

QRect TextInputAccessible::rect() const
{
    if (!input() || !input()->window())
        return {};
    const QRectF inScene = input()->mapRectToScene(QRectF(0, 0, input()->width(), input()->height()));
    // Only the corner is moved to screen coordinates; the size is the one measured in the scene.
    return QRect(input()->window()->mapToGlobal(inScene.topLeft().toPoint()), inScene.size().toSize());
}

void *TextInputAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Each text, editing or action base sits at its own offset within the object, so the pointer
    // must be cast to the requested base before it becomes void; returning plain `this` would give
    // callers the wrong address.
    switch (type) {
    case QAccessible::TextInterface:
        return static_cast<QAccessibleTextInterface *>(this);
    case QAccessible::EditableTextInterface:
        return static_cast<QAccessibleEditableTextInterface *>(this);
    case QAccessible::ActionInterface:
        return static_cast<QAccessibleActionInterface *>(this);
    default:
        return QAccessibleObject::interface_cast(type);
    }
}

void TextInputAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    // An input has at most one selection, so any other index reads as the empty range 0 to 0 set
    // above.
    if (selectionIndex != 0 || !input())
        return;
    *startOffset = input()->property("selectionStart").toInt();
    *endOffset = input()->property("selectionEnd").toInt();
}

int TextInputAccessible::selectionCount() const
{
    int start = 0;
    int end = 0;
    selection(0, &start, &end);
    // Equal ends mean a bare cursor, which does not count as a selection.
    return start != end ? 1 : 0;
}

// With a single selection available, adding one replaces what was selected.
void TextInputAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void TextInputAccessible::removeSelection(int)
{
    if (input())
        QMetaObject::invokeMethod(input(), "deselect");
}

void TextInputAccessible::setSelection(int, int startOffset, int endOffset)
{
    if (input())
        QMetaObject::invokeMethod(input(), "select", Q_ARG(int, startOffset), Q_ARG(int, endOffset));
}

int TextInputAccessible::cursorPosition() const { return input() ? input()->property("cursorPosition").toInt() : 0; }

void TextInputAccessible::setCursorPosition(int position)
{
    if (input())
        input()->setProperty("cursorPosition", position);
}

QString TextInputAccessible::text(int startOffset, int endOffset) const
{
    // The end is clamped from the start upwards, so the length is never negative: with 6
    // characters, (2, -1) gives 4 characters and (4, 2) gives none.
    const int count = characterCount();
    const int start = std::clamp(startOffset, 0, count);
    const int end = endOffset < 0 ? count : std::clamp(endOffset, start, count);
    // Decided before the text property is read, so a masking input gives away its length but not
    // its characters.
    if (masks())
        return QString(end - start, kMask);
    return input()->property("text").toString().mid(start, end - start);
}

int TextInputAccessible::characterCount() const { return input() ? input()->property("length").toInt() : 0; }

QRect TextInputAccessible::characterRect(int offset) const
{
    if (!input() || !input()->window())
        return {};
    QRectF at;
    QMetaObject::invokeMethod(input(), "positionToRectangle", Q_RETURN_ARG(QRectF, at), Q_ARG(int, offset));
    // The rectangle comes in the input's own coordinates and goes through the scene to the screen,
    // as in rect().
    const QRectF inScene = input()->mapRectToScene(at);
    return QRect(input()->window()->mapToGlobal(inScene.topLeft().toPoint()), inScene.size().toSize());
}

int TextInputAccessible::offsetAtPoint(const QPoint &point) const
{
    if (!input() || !input()->window())
        return -1;
    const QPointF local = input()->mapFromScene(input()->window()->mapFromGlobal(point));
    int offset = -1;
    QMetaObject::invokeMethod(input(), "positionAt", Q_RETURN_ARG(int, offset), Q_ARG(qreal, local.x()),
                              Q_ARG(qreal, local.y()));
    return offset;
}

// The whole text is reported as one run without attributes, whatever the offset.
QString TextInputAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

// Deleting and inserting are both replacements, with an empty text or an empty range, so the
// read-only check and the clamping live in one place.
void TextInputAccessible::deleteText(int startOffset, int endOffset) { replaceText(startOffset, endOffset, {}); }

void TextInputAccessible::insertText(int offset, const QString &text) { replaceText(offset, offset, text); }

void TextInputAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    // The readOnly property stops the user's typing but not a write to the text property, so it
    // has to be checked here.
    if (!input() || input()->property("readOnly").toBool())
        return;
    // The real text is needed here: editing the masked reading would write mask characters into
    // the input. Replacing 1 to 3 of "hello" with "a" gives "halo" and puts the cursor at 2.
    QString content = input()->property("text").toString();
    const int start = std::clamp(startOffset, 0, int(content.size()));
    const int end = std::clamp(endOffset < 0 ? int(content.size()) : endOffset, start, int(content.size()));
    content.replace(start, end - start, text);
    input()->setProperty("text", content);
    // Set after the text, since the new position may lie beyond the end of the old one.
    input()->setProperty("cursorPosition", start + int(text.size()));
}

QStringList TextInputAccessible::actionNames() const
{
    return input() && input()->isEnabled() ? QStringList{QAccessibleActionInterface::setFocusAction()} : QStringList();
}

void TextInputAccessible::doAction(const QString &actionName)
{
    // Checked again, because the input may have been disabled since the client read the action
    // names.
    if (input() && input()->isEnabled() && actionName == QAccessibleActionInterface::setFocusAction())
        input()->forceActiveFocus(Qt::OtherFocusReason);
}
