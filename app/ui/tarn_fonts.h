#pragma once

// Makes the shipped "Inter" faces known and the application's default font. When they
// cannot be loaded, the platform's sans-serif font stays in place.
void installTarnFonts();
