/*
 * Answers class-name queries, passing a null or unmatched name to CControl.
 */
#include "sulvex/editor/Tenro_AttachedWindow.h"

#include <cstring>

bool Tenro_AttachedWindow::isTypeOf(const char* s) const {
    return (s && std::strcmp(s, "Tenro_AttachedWindow") == 0) || CControl::isTypeOf(s);
}
