#pragma once

#include "formscounter/FormsCounterControl.h"

/// The look and place the main window gives the forms counter when it loads:
/// 321 × 65 pixels at 8, 8 inside its frame. The demo and the screenshot
/// test share it, so the picture shows what the program shows.
inline void applyMainWindowCounterStyle(FormsCounterControl& counter)
{
    counter.AutoSymbolsSize(false);
    counter.SymbolNumbers(true);
    counter.BackColorTopSymbols(0x00E0E0E0);
    counter.BackColorBottomSymbols(0x00ECECEC);
    counter.CaptionSymbol(QStringLiteral("l"));
    counter.FontSizeSymbols(19.5);
    counter.SymbolsColor1(0x000000C0);
    counter.SymbolsColor2(0x000080FF);
    counter.SymbolsColor3(0x00008000);
    counter.SymbolsColorDisabled(0x00C0C0C0);
    counter.CaptionBottom(QStringLiteral("Client (PC)"));
    counter.CaptionTop(QStringLiteral("Kontingent"));
    counter.setGeometry(8, 8, 321, 65);
}
