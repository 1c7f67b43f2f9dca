# The application icon at each size, made from the XPM drawings in
# resources/icons/ (not from the program's compiled-in copies). Each pixel
# is repeated a whole number of times, so every size stays as crisp as the
# drawing; 48 = 3 x 16 because 1.5 x 32 would make some pixels wider than
# others. The 16 x 16 drawing also serves 22 and 24, framed, since 32 does
# not fit there. Columns: size, drawing, scale. The hicolor icons
# (cmake/Install.cmake) take every row, the Windows icon
# (cmake/WindowsProgram.cmake) the sizes Windows asks for.
set(tuvra_icon_table
  16  padlock-16 1
  22  padlock-16 1
  24  padlock-16 1
  32  padlock-transparent 1
  48  padlock-16 3
  64  padlock-transparent 2
  128 padlock-transparent 4
  256 padlock-transparent 8)
