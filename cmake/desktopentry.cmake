# Run by the install: writes the program's desktop entry for the prefix installed into (the
# entry starts <prefix>/bin/tallyport, on the office's data folder when one was configured) and
# installs it into <prefix>/share/applications, where desktops look for their menus' programs
# when the prefix is /usr/local or /usr.
# In: tp_entry_file (where to write it first), tp_data_folder (may be empty), tp_icon_dir (the
# folder under the prefix that holds the program's icon, tallyport.png).

# One argument of the entry's Exec line: quoted, with the characters that must be escaped
# inside the quotes escaped, then with the escapes of the file's string values.
function(tp_exec_argument out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "`" "\\`" text "${text}")
  string(REPLACE "$" "\\$" text "${text}")
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "%" "%%" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

tp_exec_argument(exec "${CMAKE_INSTALL_PREFIX}/bin/tallyport")
if(NOT tp_data_folder STREQUAL "")
  tp_exec_argument(folder "${tp_data_folder}")
  string(APPEND exec " -D ${folder}")
endif()
# The icon by its path, so that the entry shows it whatever the prefix.
string(REPLACE "\\" "\\\\" icon "${CMAKE_INSTALL_PREFIX}/${tp_icon_dir}/tallyport.png")
file(WRITE "${tp_entry_file}" "[Desktop Entry]
Type=Application
Name=Tallyport
GenericName=In/out board
Comment=Who is in or out of the office, messages, calendar and bookings
Exec=${exec}
Icon=${icon}
Terminal=false
Categories=Office;
")
file(INSTALL "${tp_entry_file}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
