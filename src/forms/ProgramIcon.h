#pragma once
// The program's logo, drawn: a page with a bar chart. The same drawing is
// packaging/orvalis.svg.

#include <QIcon>
#include <QPixmap>

QPixmap ProgramLogo(int size);
QIcon ProgramIcon();
