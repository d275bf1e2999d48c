start:	sjmp start
