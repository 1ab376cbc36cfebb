# The Windows integrators' kit, `cmake --workflow --preset windows-kit`:
# Varnolo.dll for 32-bit and 64-bit Windows, each built by its own preset
# (mingw32, mingw64), with their import libraries, the headers, the C# and
# Pascal bindings, samples, the reference, the licence and the changelog,
# packed by CPack as build/windows-kit/Varnolo-<version>-windows.zip:
#
#   x86/ x64/   Varnolo.dll, Varnolo.lib (MSVC's linker), libVarnolo.dll.a
#               (MinGW), Varnolo.def (the exports, as `lib /def` takes them)
#   include/    varnolo.h, varnolo_text.h, varnolo_labels.h
#   bindings/   dotnet/ (Varnolo.cs, Register.cs), pascal/ (Varnolo.pas)
#   samples/    c/, csharp/, delphi/
#   docs/       reference.md and reference.html, windows.md
#   LICENSE, CHANGELOG.md, README.md
set(kit_widths x86 x64)
set(kit_preset_x86 mingw32)
set(kit_preset_x64 mingw64)
# The module definition a developer's `lib /def` takes: on 32-bit x86 the
# callers' stdcall names (CRInitInterface@8), elsewhere the plain ones.
set(kit_def_x86 Varnolo.import.def)
set(kit_def_x64 Varnolo.def)

include(Reference)

foreach(width IN LISTS kit_widths)
  set(preset ${kit_preset_${width}})
  set(tree ${PROJECT_SOURCE_DIR}/build/${preset})
  # Configuring again is quick on a configured tree and picks up any change.
  # The preset's build runs with its own two jobs, not as part of this make.
  add_custom_target(kit_${width} ALL
    COMMAND ${CMAKE_COMMAND} --preset ${preset} > /dev/null
    COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS ${CMAKE_COMMAND} --build --preset ${preset}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    USES_TERMINAL
    COMMENT "Building Varnolo.dll for ${width} (preset ${preset})")
  if(TARGET kit_x86 AND NOT width STREQUAL "x86")
    add_dependencies(kit_${width} kit_x86)  # one build at a time
  endif()
  install(FILES ${tree}/src/Varnolo.dll ${tree}/src/Varnolo.lib ${tree}/src/libVarnolo.dll.a DESTINATION ${width})
  install(FILES ${tree}/src/${kit_def_${width}} DESTINATION ${width} RENAME Varnolo.def)
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/include/varnolo.h ${PROJECT_SOURCE_DIR}/include/varnolo_text.h
              ${PROJECT_SOURCE_DIR}/include/varnolo_labels.h DESTINATION include)
install(FILES ${PROJECT_SOURCE_DIR}/bindings/dotnet/Varnolo.cs ${PROJECT_SOURCE_DIR}/bindings/dotnet/Register.cs
              ${PROJECT_SOURCE_DIR}/bindings/dotnet/README.md DESTINATION bindings/dotnet)
install(FILES ${PROJECT_SOURCE_DIR}/bindings/pascal/Varnolo.pas ${PROJECT_SOURCE_DIR}/bindings/pascal/README.md
        DESTINATION bindings/pascal)
install(FILES ${PROJECT_SOURCE_DIR}/examples/sell_one.c DESTINATION samples/c)
install(FILES ${PROJECT_SOURCE_DIR}/bindings/dotnet/samples/SellOne.cs DESTINATION samples/csharp)
install(FILES ${PROJECT_SOURCE_DIR}/bindings/pascal/samples/SellOne.dpr DESTINATION samples/delphi)
install(FILES ${PROJECT_SOURCE_DIR}/docs/reference.md ${VARNOLO_REFERENCE_HTML} ${PROJECT_SOURCE_DIR}/docs/windows.md
        DESTINATION docs)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/docs/windows.md DESTINATION . RENAME README.md)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Varnolo)
set(CPACK_PACKAGE_VENDOR Varnolo)
set(CPACK_PACKAGE_FILE_NAME Varnolo-${PROJECT_VERSION}-windows)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
include(CPack)
