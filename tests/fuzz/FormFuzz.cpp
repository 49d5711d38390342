// Fuzz target: ".form" files built into widgets on the started toolkit
// with the project's skin. A damaged file is a refusal with its message;
// a built form lays out, draws a frame and is deleted with all its widgets.

#include "GuiFuzzSupport.h"
#include "gui/Form.h"

// Starting the toolkit (the skin's fonts and sheets) takes longer than one
// input may: it happens before the first.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GFuzzToolkit::Get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GFuzzToolkit& toolkit = GFuzzToolkit::Get();
    toolkit.Put("fuzz.form", data, size);
    GWindow& window = toolkit.Window();
    GForm* form = new GForm();
    window.InsertChild(form);
    if (FuzzAccepts([&] { form->Create("fuzz.form", nullptr); }))
        window.PumpMessages();
    window.RemoveChild(form);
    delete form;
    return 0;
}
