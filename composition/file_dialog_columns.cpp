/*
 * Hooks the file dialog's folder-loaded signal to widen detail columns that are too narrow, at the
 * name column's expense.
 */
#include "composition/file_dialog_columns.h"

#include <algorithm>

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>

namespace irtouch {

void FitDetailColumns(QFileDialog& dialog) {
    auto* model = dialog.findChild<QFileSystemModel*>();
    auto* tree = dialog.findChild<QTreeView*>();
    if (model == nullptr || tree == nullptr) return;
    QObject::connect(model, &QFileSystemModel::directoryLoaded, tree, [tree] {
        QHeaderView* header = tree->header();
        const QAbstractItemView& view = *tree;  // the tree view hides its size hints
        const int nameFloor = tree->fontMetrics().averageCharWidth() * 16;
        for (int column = 1; column < header->count(); ++column) {
            // A column 60 wide that needs 85 misses 25: it grows to 85, and a name column of 300
            // shrinks to 275, but not below nameFloor.
            const int missing = view.sizeHintForColumn(column) - header->sectionSize(column);
            if (missing <= 0) continue;
            header->resizeSection(column, header->sectionSize(column) + missing);
            header->resizeSection(0, std::max(nameFloor, header->sectionSize(0) - missing));
        }
    });
}

}  // namespace irtouch
