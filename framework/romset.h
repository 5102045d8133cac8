// ROM sets: named selections of the ROM-name settings, saved as ROM-set files (.krs) or
// kept several at a time in a ROM-set archive (.kra).
#pragma once

void romset_init(void);
int romset_resources_init(void);
void romset_resources_shutdown(void);

int romset_file_load(const char *filename);
int romset_file_save(const char *filename, const char **resource_list);
char *romset_file_list(const char **resource_list);

int romset_archive_load(const char *filename, int autoset);
int romset_archive_save(const char *filename);
char *romset_archive_list(void);
int romset_archive_item_create(const char *romset_name, const char **resource_list);
int romset_archive_item_select(const char *romset_name);
int romset_archive_item_delete(const char *romset_name);
int romset_archive_item_save(const char *filename, const char *romset_name);
void romset_archive_clear(void);
int romset_archive_get_number(void);
char *romset_archive_get_item(int number);

int romset_set_source_file(int val, void *param);
int romset_set_file_name(const char *val, void *param);
int romset_set_archive_name(const char *val, void *param);
int romset_set_archive_active(const char *val, void *param);
