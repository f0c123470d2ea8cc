#pragma once

namespace libtembraqt5 {

// Registers every record that crosses threads under its qualified name (and the kit state also
// under its short name, which some slot signatures spell), builds the enumeration name tables and
// registers the library's embedded denoiser network (":/dnn_model/").
// Safe to call any number of times, from the GUI thread before worker threads start.
void registerTembraMetaTypes();

} // namespace libtembraqt5
