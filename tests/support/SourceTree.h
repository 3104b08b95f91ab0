#pragma once
// Where the tests find the source tree: ctest passes RIGSCOUT_SOURCE_DIR; a
// test program started by hand from the checkout finds it in its working directory.

#include <string>

namespace HVX::Testing {

std::string SourceDir();

// One of the sample machines in examples/.
std::string ExampleMachinePath(const std::string& fileName);

}  // namespace HVX::Testing
