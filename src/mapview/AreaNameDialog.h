// "Display area name" options (dialog template 214): display style, category filter and initial
// letters of the area names a map window shows. A plain form; its model is the window's
// AreaNameOptions, edited in a copy and stored back only on OK.
#pragma once

#include "mapview/Overlays.h"

#include <QDialog>

class QButtonGroup;
class QLineEdit;

namespace kv {

inline constexpr int kAreaNameDialogTemplate = 214;

class AreaNameDialog : public QDialog {
    Q_OBJECT
public:
    AreaNameDialog(AreaNameOptions& model, QWidget* parent = nullptr);
    void accept() override;

private:
    AreaNameOptions& model_;
    QButtonGroup* style_ = nullptr;
    QLineEdit* category_ = nullptr;
    QLineEdit* letters_ = nullptr;
};

// Runs dialog 214 on a copy of `options`; on OK the copy replaces them. True for OK.
bool RunAreaNameDialog(AreaNameOptions& options, QWidget* parent);

} // namespace kv
