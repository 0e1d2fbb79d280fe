# tonalift_embed_version(<target> [FILE_DESCRIPTION text] [ORIGINAL_FILENAME name]
#                        [INTERNAL_NAME name] [COMMENTS text])
# Embeds the version block in <target>: a generated C source holds the block, built
# from the top-level project's version, in a section of its own marked used.
function(tonalift_embed_version target)
  cmake_parse_arguments(V "" "FILE_DESCRIPTION;ORIGINAL_FILENAME;INTERNAL_NAME;COMMENTS" "" ${ARGN})
  if(NOT V_FILE_DESCRIPTION)
    set(V_FILE_DESCRIPTION "Tonalift - plays a song in another key and tempo")
  endif()
  if(NOT V_ORIGINAL_FILENAME)
    set(V_ORIGINAL_FILENAME "${target}")
  endif()
  if(NOT V_INTERNAL_NAME)
    set(V_INTERNAL_NAME "${target}")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.c)
  # US English, UTF-8 texts.
  add_custom_command(
    OUTPUT ${out}
    COMMAND tonalift_version_gen ${out} 0409 FDE9
            "CompanyName=Corvane"
            "FileDescription=${V_FILE_DESCRIPTION}"
            "FileVersion=${CMAKE_PROJECT_VERSION}"
            "InternalName=${V_INTERNAL_NAME}"
            "LegalCopyright=Copyright (C) Corvane"
            "LegalTradeMarks="
            "OriginalFilename=${V_ORIGINAL_FILENAME}"
            "ProductName=Tonalift"
            "ProductVersion=${CMAKE_PROJECT_VERSION}"
            "Comments=${V_COMMENTS}"
    DEPENDS tonalift_version_gen
    COMMENT "Version block of ${target} (${CMAKE_PROJECT_VERSION})"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
