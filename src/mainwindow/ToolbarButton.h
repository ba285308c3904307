#pragma once

#include <QtGlobal>

/// The toolbar's buttons, by what they do; the values are the buttons'
/// numbers (`mdfMain::Cmd`, object names "Cmd<n>", `cmd_Click`).
enum class ToolbarButton : qint32 {
    RegisterUser = 0,
    UserData = 1,
    Purchases = 2,
    ZoomIn = 3,
    ZoomOut = 4,
    PageWidth = 5,
    FullView = 6,
    Manual = 7,
    WholePage = 8,
    Buy = 9,
    Print = 10,
    FirstPage = 11,
    PreviousPage = 12,
    NextPage = 13,
    LastPage = 14,
    UpdateForms = 15,
    Homepage = 16,
    Certificate = 17,
    TextBlocks = 18,
    Open = 19,
    Save = 20,
    PdfOutput = 21,
};

/// The page buttons lie together at the strip's right edge, first to last page.
constexpr qint32 kFirstPageButton = qint32(ToolbarButton::FirstPage);
constexpr qint32 kLastPageButton = qint32(ToolbarButton::LastPage);
