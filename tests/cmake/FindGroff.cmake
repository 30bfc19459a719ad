# groff, which formats the man page in its check. A package of its own so that, like the tests'
# other packages, it can be made unfindable (CMAKE_DISABLE_FIND_PACKAGE_Groff).
find_program(GROFF_EXECUTABLE groff)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Groff REQUIRED_VARS GROFF_EXECUTABLE)
mark_as_advanced(GROFF_EXECUTABLE)
