# The compiler's fuzz target (lexer, resolver and parser). Included from the
# fuzz folder's CMakeLists.txt, which sets the fuzzing compiler and flags:
#   include(${CMAKE_CURRENT_SOURCE_DIR}/compiler.cmake)
add_executable(compiler_fuzz ${CMAKE_CURRENT_LIST_DIR}/compiler_fuzz.cpp)
target_compile_options(compiler_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(compiler_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(compiler_fuzz PRIVATE ${FW_ALL_LIBS})
