# The reference of the C interface: docs/reference.md as the tree keeps it,
# and the same as one HTML page, written at build time from the interface
# description (bindings/interface.toml) by Debian's python3 with
# python3-markdown. Sets VARNOLO_REFERENCE_HTML to the page's path.
set(VARNOLO_DOC_PYTHON /usr/bin/python3 CACHE FILEPATH "The Python, with python3-markdown, that writes the HTML reference")
set(VARNOLO_REFERENCE_HTML ${PROJECT_BINARY_DIR}/reference.html)
file(GLOB varnolo_generators CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bindings/generate/*.py)
add_custom_command(OUTPUT ${VARNOLO_REFERENCE_HTML}
  COMMAND ${VARNOLO_DOC_PYTHON} -m bindings.generate --html ${VARNOLO_REFERENCE_HTML}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  DEPENDS ${PROJECT_SOURCE_DIR}/bindings/interface.toml ${PROJECT_SOURCE_DIR}/include/varnolo.h
          ${PROJECT_SOURCE_DIR}/include/varnolo_text.h ${varnolo_generators}
  COMMENT "Writing the reference as HTML")
add_custom_target(varnolo_reference ALL DEPENDS ${VARNOLO_REFERENCE_HTML})
