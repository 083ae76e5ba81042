#pragma once
// How far down its document the text layout has come, and a way to bring
// that place back up.
//
// The layout lays a document out lazily from the top and keeps what it has
// laid out. An edit lays out again from the edit down to where the layout
// has come: the rest of a long document laid out to its end, each table on
// the way whole in page view, so seconds a key in the middle of a long
// results document. Brought back to just below the view before the edit is
// laid out, the layout stops there and lays out the rest in later steps,
// while what lies below keeps its old layout meanwhile.
//
// The layout keeps the place in its private part, which the library
// declares only in its own source. The place is read and set here through a
// copy of the head of that declaration: checked once on a layout of the
// library's own, driven into states in which every place read or written
// holds a value that tells it, and before every use against what the layout
// reports through its own interface (its version, its caret width, its
// timers, how much of the document it has laid out); where any check fails,
// nothing is set and Available() is false. The environment variable
// ORVALIS_NO_LAYOUT_PLACE (not empty) makes every check fail, for the way
// without the place to be tried.

class QAbstractTextDocumentLayout;

class TextLayoutFront {
public:
    explicit TextLayoutFront(QAbstractTextDocumentLayout* layout);

    // Whether the layout's place can be read and set (checked now).
    bool Available() const;
    // Whether the place is barred (ORVALIS_NO_LAYOUT_PLACE).
    static bool Barred();
    // Where the layout has come: a position, or -1 when the document is laid
    // out to its end (or the place cannot be read).
    int Position() const;
    // Before an edit at `from` the layout hears of: the layout stops the
    // edit's layout a little past `keep` (a position at or below `from`: the
    // end of what the view shows, say), and does not report the size of
    // what it has laid out until it has come to the end again, so that the
    // scroll range stays the whole document's meanwhile. False, and nothing
    // set, where the layout has not come that far or the place cannot be set.
    bool Rewind(int from, int keep);

private:
    QAbstractTextDocumentLayout* layout_;
};
