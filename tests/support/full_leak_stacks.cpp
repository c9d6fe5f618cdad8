// Linked into each test program that draws Qt Quick windows (a static library's copy would
// never be pulled in: the sanitizer only looks for the symbol).
//
// Qt's libraries are built without frame pointers: with the fast unwinder a leak report
// stops two frames deep, and the suppressions for Qt's image cache never see the frames
// they name. Read by AddressSanitizer when it is there; options from the environment win.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
