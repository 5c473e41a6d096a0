# What every target of ours is built with: warnings as errors, and no silent conversion of a QString to
# bytes or of bytes to a QString (each conversion names its encoding).
add_library(vek_build_options INTERFACE)
target_compile_options(vek_build_options INTERFACE -Wall -Wextra -Werror)
target_compile_definitions(vek_build_options INTERFACE QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY)
# The program, its libraries, the test support and the benchmarks also write every text constant with its
# encoding (QStringLiteral, QLatin1String); the test programs' tables of cases may use plain ASCII literals.
add_library(vek_strict_strings INTERFACE)
target_compile_definitions(vek_strict_strings INTERFACE QT_NO_CAST_FROM_ASCII)
target_link_libraries(vek_strict_strings INTERFACE vek_build_options)
