#include "ui/adapters/raw_text_copy.h"

#include <QtGui/private/qtextdocument_p.h>
#include <QTextDocument>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/page_prefault.h"
#include "platform/side_by_side.h"
#include "platform/usable_cores.h"
#include "ui/adapters/text_copy.h"

namespace tzo::ui {

namespace {

bool documentPiecesReadable() {
    // The layout of QTextDocumentPrivate may change with any release; it is
    // read only where it is the layout this file was compiled against.
    static const bool same = std::strcmp(qVersion(), QT_VERSION_STR) == 0;
    return same;
}

// Finding the pieces in order is chasing pointers, and a fresh copy's pages
// fault as they are first written: neither is bound by the memory's
// bandwidth as the passes over a text are, so the copy takes up to twice as
// many cores as they do. For 100 MB on a machine of many cores, eight parts
// took 13-15 ms where four took 22-27.
std::size_t copyParts() {
    constexpr unsigned kMostParts = 8;
    return std::min(usableCores(), kMostParts);
}

// toRawText()'s copy, put into `to`.
void copyByQt(const QTextDocument& doc, char16_t* to) {
    QString raw = doc.toRawText();
    std::memcpy(to, raw.constData(), static_cast<std::size_t>(raw.size()) * sizeof(QChar));
    wipeCopy(raw);
}

}  // namespace

std::size_t rawTextUnits(const QTextDocument& doc) {
    // The document ends in the separator of its last block, which the raw
    // text leaves out.
    return static_cast<std::size_t>(std::max(0, doc.characterCount() - 1));
}

bool copyRawTextInParts(const QTextDocument& doc, std::size_t parts, char16_t* to) {
    if (!documentPiecesReadable()) {
        return false;
    }
    const QTextDocumentPrivate* pieces = QTextDocumentPrivate::get(&doc);
    const int length = std::max(0, pieces->length() - 1);
    // Held while the parts are copied: the pieces point into it.
    const QString stored = pieces->buffer();
    const QChar* from = stored.constData();
    parts = std::max<std::size_t>(parts, 1);
    const QTextDocumentPrivate::FragmentIterator last = pieces->end();
    std::atomic<bool> whole{true};
    // Each part finds the piece its first character is in and goes on from
    // there; the document is only read, and the calling thread waits for
    // all parts before it can change.
    runSideBySide(parts, [&](std::size_t part) {
        const auto begin = static_cast<int>(static_cast<long long>(length) * part / parts);
        const auto end = static_cast<int>(static_cast<long long>(length) * (part + 1) / parts);
        if (begin >= end) {
            return;
        }
        QTextDocumentPrivate::FragmentIterator piece = pieces->find(begin);
        int at = begin;
        int offset = begin - piece.position();
        while (at < end) {
            if (piece == last) {
                // The pieces hold fewer characters than the document counts:
                // never the case, but the rest of the copy would be unset.
                whole.store(false, std::memory_order_relaxed);
                return;
            }
            const QTextFragmentData* fragment = *piece;
            const int take = std::min(static_cast<int>(fragment->size_array[0]) - offset, end - at);
            std::memcpy(to + at, from + fragment->stringPosition + offset,
                        static_cast<std::size_t>(take) * sizeof(QChar));
            at += take;
            offset = 0;
            ++piece;
        }
    });
    if (!whole.load(std::memory_order_relaxed)) {
        copyByQt(doc, to);
    }
    return true;
}

void copyRawTextInto(const QTextDocument& doc, char16_t* to, bool freshPages) {
    // On one or two cores, mapping fresh pages ahead took the copy of 100 MB
    // from 62 ms to 45 and from 32 to 24. From four on, the faults the parts
    // take side by side as they write cost as much or less: 12 ms on eight
    // against 14-17 mapped ahead.
    constexpr unsigned kMapAheadBelowCores = 4;
    if (freshPages && usableCores() < kMapAheadBelowCores) {
        prefaultPages(to, rawTextUnits(doc) * sizeof(QChar));
    }
    if (!copyRawTextInParts(doc, copyParts(), to)) {
        copyByQt(doc, to);
    }
}

QString copyRawText(const QTextDocument& doc) {
    const std::size_t units = rawTextUnits(doc);
    if (units <= kRawTextSideBySideUnits || !documentPiecesReadable()) {
        return doc.toRawText();
    }
    QString raw(static_cast<qsizetype>(units), Qt::Uninitialized);
    copyRawTextInParts(doc, copyParts(), reinterpret_cast<char16_t*>(raw.data()));
    return raw;
}

}  // namespace tzo::ui
