#pragma once
// The designed fonts are Windows ones; where they are missing, families
// that fit are looked up instead.

// Installs the substitutes as Qt's font substitutions, once Qt runs.
void SubstituteDesignedFonts();
